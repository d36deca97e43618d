// The portal's shop detail page: the menu link, the current-page link (genre), the
// introduction paragraph and the items under their "<h2" headings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/shop_columns.h"
#include "portal/cancel_flag.h"
#include "portal/page_pieces.h"

namespace zlv {

// Given the trimmed 住所 value, returns the prefecture name to put in front of it, or empty.
using AreaNameLookup = std::function<std::string(const std::string& address)>;

// Fills 店舗名, 店舗紹介文, ジャンル, 住所 and the other item columns (受付時間 to
// Information) from the page; a column the page does not give is left as it was. Returns how
// many item headings named a column: a page of the portal's shape has some, whether or not it
// links a menu.
int ParseDetailPage(const PagePieces& pieces, CsvFields& fields, const AreaNameLookup& lookup,
                    const CancelFlag* cancel = nullptr);

// Adds the genre label of the listing (trimmed) to the ジャンル column unless the column
// already holds it.
void AppendGenreLabel(std::string& genreColumn, std::string_view genreLabel);

}  // namespace zlv
