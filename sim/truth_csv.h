// The CSV file as the system writes it, for the ground truth: the 20 columns of a record,
// and record lines with values passed through DecodeEntities, each quoted (a double quote
// inside doubled), joined by commas, CP932, CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zlv::sim {

// The columns in file order; a value of Columns is indexed by them.
enum Column : std::size_t {
  kShopId,
  kName,
  kStatus,
  kIntroduction,
  kGenre,
  kHours,
  kHolidays,
  kMinimumOrder,
  kPostalCode,
  kAddress,
  kDeliveryFee,
  kPoints,
  kPerks,
  kPayment,
  kCourier,
  kComment,
  kInformation,
  kRating,
  kRemarks,
  kDetailUrl,
  kColumnCount
};

using Columns = std::array<std::string, kColumnCount>;  // CP932 values

std::string DecodeEntities(std::string_view text);
std::string CsvHeaderLine();                    // with CR LF
std::string CsvRecordLine(const Columns& row);  // with CR LF

// The same in UTF-8 for the formats that keep the page's own text (the header after a
// byte-order mark): each value of the page's UTF-8 text through the same replacements, a
// character CP932 holds only through Windows' mapping as CP932 gives it back, then the
// character references left decoded once; the formula guard and the doubled quotes after.
std::string Utf8CsvHeaderLine();                     // with the byte-order mark and CR LF
std::string Utf8CsvRecordLine(const Columns& text);  // UTF-8 values; with CR LF

}  // namespace zlv::sim
