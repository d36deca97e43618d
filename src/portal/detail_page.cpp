/*
 * Reads a detail page in one pass over its pieces, dispatching on each piece's opening tag. A menu
 * link gives the shop name, and the current-page link gives the genre unless it is the details
 * tab. A text-secondary paragraph gives the introduction. An h2 heading naming a column gives that
 * item's texts up to its section's end. The address item gets a prefecture put in front when the
 * lookup returns one. AppendGenreLabel merges a listing's genre label into the genre column.
 */
#include "portal/detail_page.h"

#include <array>
#include <optional>
#include <utility>

#include "common/cp932.h"
#include "portal/text_view.h"

namespace zlv {
namespace {

// The text of piece i + 1 before the first endMarker, when both exist.
bool NextText(const PagePieces& pieces, std::size_t i, std::string_view endMarker,
              std::string_view& text) {
  // On false, text is left untouched.
  if (i + 1 >= pieces.size()) return false;
  const std::string_view next = pieces.Trimmed(i + 1);
  const std::size_t end = cp932::Find(next, endMarker);
  if (end == cp932::npos) return false;
  text = Before(next, end);
  return true;
}

std::string Introduction(std::string_view text) {
  static const std::string kIdeographicSpace = Sjis("　");
  std::string out = cp932::ReplaceAllNoCase(text, kIdeographicSpace, " ");
  out = cp932::ReplaceAllNoCase(out, "  ", " ");
  out = cp932::ReplaceAllNoCase(out, "&quot;", "");
  return cp932::Trim(out);
}

// The texts of the item whose heading opens at piece i, up to the end of its section.
std::string ItemValue(const PagePieces& pieces, std::size_t i, CsvColumn column,
                      const CancelFlag* cancel) {
  std::string value;
  // Starts at j = 2 to skip the heading's own text piece. It reads at most 198 pieces and stops at
  // a closing "</se" or "</d".
  for (std::size_t j = 2; j < 200 && !IsCancelled(cancel) && i + j + 1 < pieces.size(); ++j) {
    const std::string_view q = pieces.Trimmed(i + j);
    if (q.substr(0, 4) == "</se" || q.substr(0, 3) == "</d") break;
    if (q.substr(0, 1) == "<") continue;
    const std::size_t end = cp932::Find(q, "</");
    // Tag pieces and pieces opening with "</" add nothing; a text piece adds its text before "</".
    if (end == cp932::npos || end == 0) continue;
    if (!value.empty()) value += ColumnSeparator(column);
    value += Before(q, end);
  }
  return value;
}

// True when the heading names a column (the item is read, even if its body is empty).
bool ReadItem(const PagePieces& pieces, std::size_t i, CsvFields& fields,
              const AreaNameLookup& lookup, const CancelFlag* cancel) {
  std::string_view heading;
  if (!NextText(pieces, i, "</h2", heading)) return false;
  const std::optional<CsvColumn> column = ItemColumn(heading);
  if (!column) return false;
  std::string value = ItemValue(pieces, i, *column, cancel);
  if (*column == CsvColumn::kAddress) {
    const std::string address = cp932::Trim(value);
    // An empty lookup function adds no prefix.
    const std::string prefecture = lookup ? lookup(address) : std::string();
    if (!prefecture.empty()) value = prefecture + address;
  }
  std::string trimmed = cp932::Trim(value);
  // A blank value leaves the field as it was, yet the heading still counts.
  if (!trimmed.empty()) fields[*column] = std::move(trimmed);
  return true;
}

}  // namespace

int ParseDetailPage(const PagePieces& pieces, CsvFields& fields, const AreaNameLookup& lookup,
                    const CancelFlag* cancel) {
  static const std::string kDetailsTab = Sjis("店舗詳細");
  std::string_view text;
  int labelledItems = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view p = pieces.Trimmed(i);
    if (p.substr(0, 3) == "<a ") {
      if (cp932::Contains(pieces[i], "href=\"/shop/menu/") && i + 1 < pieces.size()) {
        if (NextText(pieces, i, "</a", text)) {
          fields[CsvColumn::kShopName] = cp932::Trim(text);
        }
      } else if (cp932::Contains(pieces[i], "aria-current=\"page\"") && i + 1 < pieces.size()) {
        // The genre comes from the current-page link only when the next piece is not the details
        // tab's label.
        if (!cp932::Contains(pieces.Trimmed(i + 1), kDetailsTab) && NextText(pieces, i, "</", text))
          fields[CsvColumn::kGenre] = std::string(text);
      }
    } else if (p.substr(0, 3) == "<p ") {
      if (cp932::Contains(pieces[i], "text-secondary") && NextText(pieces, i, "</", text))
        fields[CsvColumn::kIntroduction] = Introduction(text);
    } else if (p.substr(0, 3) == "<h2" && i + 1 < pieces.size()) {
      labelledItems += ReadItem(pieces, i, fields, lookup, cancel) ? 1 : 0;
    }
    // Cancellation is checked after each piece; fields already filled are kept.
    if (IsCancelled(cancel)) break;
  }
  return labelledItems;
}

void AppendGenreLabel(std::string& genreColumn, std::string_view genreLabel) {
  const std::string label = cp932::Trim(genreLabel);
  if (label.empty()) return;
  if (genreColumn.empty()) {
    genreColumn = label;
  } else if (!cp932::Contains(genreColumn, label)) {
    genreColumn += ColumnSeparator(CsvColumn::kGenre) + label;
  }
}

}  // namespace zlv
