/*
 * Merges the two readings column by column, keeping the carried value only where removing its
 * carried characters gives the plain value.
 */
#include "portal/carried_page.h"

namespace zlv {

CsvFields CarriedWhereSame(const CsvFields& carried, const CsvFields& plain) {
  CsvFields out = plain;
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    const auto column = static_cast<CsvColumn>(i);
    if (cp932::WithoutCarried(carried[column]) == plain[column]) out[column] = carried[column];
  }
  return out;
}

}  // namespace zlv
