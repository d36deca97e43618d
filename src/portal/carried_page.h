// A listing or detail page read with the run's carry table, and a shop's record as the two
// kinds of output need it. Every decision is made on Plain(), where a carried character is the
// one byte "?" (the page as the Shift_JIS file has it); Carried() is read the same way only
// for the values the UTF-8 formats write.
#pragma once

#include <string>
#include <vector>

#include "common/carried_characters.h"
#include "common/shop_columns.h"
#include "portal/page_pieces.h"

namespace zlv {

class CarriedPage {
 public:
  CarriedPage(const std::vector<std::string>& utf8Lines, cp932::CarryTable& carry)
      : carried_(utf8Lines, carry),
        plain_(carried_.Carries() ? carried_.WithoutCarried() : PagePieces()) {}

  bool Carries() const { return carried_.Carries(); }
  const PagePieces& Plain() const { return Carries() ? plain_ : carried_; }
  const PagePieces& Carried() const { return carried_; }

 private:
  PagePieces carried_;
  PagePieces plain_;  // empty when the page carries nothing
};

// A shop's record: fields as every decision and the Shift_JIS file see them, and carried with
// the page's own characters where it has any.
struct ShopText {
  CsvFields fields;
  CsvFields carried;
};

// carried's value for each column whose value, each carried character read as "?", is plain's;
// plain's for any other (a column the carried reading got otherwise is written as decided).
CsvFields CarriedWhereSame(const CsvFields& carried, const CsvFields& plain);

}  // namespace zlv
