// The portal's shop detail page: the menu link, the current-page link (genre), the
// introduction paragraph and the items under their "<h2" headings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "scrape/cancel_flag.h"
#include "scrape/csv_file.h"
#include "scrape/page_pieces.h"

namespace zlv {

// Column of a detail item heading (whole heading, letter case ignored); -1 for none.
int ItemColumn(std::string_view heading);

// Given the trimmed 住所 value, returns the prefecture name to put in front of it, or empty.
using AreaNameLookup = std::function<std::string(const std::string& address)>;

// Fills columns 1, 3, 4, 5, 6, 7, 9 to 16 from the page; a column the page does not give is
// left as it was.
void ParseDetailPage(const PagePieces& pieces, CsvFields& fields, const AreaNameLookup& lookup,
                     const CancelFlag* cancel = nullptr);

// Adds the listing's genre label (the text after the first "-" of the status text) to the
// ジャンル column unless the column already holds it.
void AppendGenreLabel(std::string& genreColumn, std::string_view statusText);

}  // namespace zlv
