// The 20 columns of a shop's record, in file order, with what each is called in the output's
// header, the heading that introduces it on a detail page (if a page item fills it), and what
// joins several texts of it; and the record being built: a value for each column, CP932, empty
// until a page gives one.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zlv {

enum class CsvColumn : std::size_t {
  kShopId,
  kShopName,
  kStatus,
  kIntroduction,
  kGenre,
  kOrderHours,
  kHolidays,
  kMinimumOrder,
  kPostalCode,
  kAddress,
  kDeliveryFee,
  kPoints,
  kPerks,
  kPaymentMethods,
  kCourier,
  kShopComment,
  kInformation,
  kRating,
  kRemarks,
  kDetailUrl,
};

inline constexpr std::size_t kCsvColumnCount = 20;

// Texts in UTF-8.
struct ShopColumn {
  CsvColumn column;
  std::string_view header;     // its name in the output's header line
  std::string_view heading;    // the detail page's item heading; empty when no item fills it
  std::string_view separator;  // joins the texts the column gathers; empty when it holds one
};

// Every column, in file order.
inline constexpr std::array<ShopColumn, kCsvColumnCount> kShopColumns = {{
    {CsvColumn::kShopId, "店舗ID", "", ""},
    {CsvColumn::kShopName, "店舗名", "", ""},
    {CsvColumn::kStatus, "店舗状況", "", ""},
    {CsvColumn::kIntroduction, "店舗紹介文", "", ""},
    {CsvColumn::kGenre, "ジャンル", "", "、"},
    {CsvColumn::kOrderHours, "受付時間", "受付時間", "、"},
    {CsvColumn::kHolidays, "定休日", "定休日", " "},
    {CsvColumn::kMinimumOrder, "最低注文条件", "最低注文条件", " "},
    {CsvColumn::kPostalCode, "郵便番号", "", ""},
    {CsvColumn::kAddress, "住所", "住所", " "},
    {CsvColumn::kDeliveryFee, "送料", "送料", " "},
    {CsvColumn::kPoints, "ポイント", "ポイント", " "},
    {CsvColumn::kPerks, "Zelvino特典", "Zelvino特典", " "},
    {CsvColumn::kPaymentMethods, "ご利用できるお支払い方法", "ご利用できるお支払い方法", " / "},
    {CsvColumn::kCourier, "配達員", "配達員", " "},
    {CsvColumn::kShopComment, "店舗からのコメント", "店舗からのコメント", " "},
    {CsvColumn::kInformation, "Information", "Information", " "},
    {CsvColumn::kRating, "店舗評価", "", ""},
    {CsvColumn::kRemarks, "備考", "", "、"},
    {CsvColumn::kDetailUrl, "詳細ページURL", "", ""},
}};

constexpr bool ColumnsInFileOrder() {
  for (std::size_t i = 0; i < kCsvColumnCount; ++i)
    if (static_cast<std::size_t>(kShopColumns[i].column) != i) return false;
  return true;
}
static_assert(ColumnsInFileOrder());

inline const ShopColumn& ColumnOf(CsvColumn column) {
  return kShopColumns[static_cast<std::size_t>(column)];
}

// The header line (without line end): every column's name quoted, CP932.
const std::string& CsvHeaderLine();

// The column a detail page's item heading (CP932, any letter case) fills; none for another.
std::optional<CsvColumn> ItemColumn(std::string_view heading);

// What joins the texts of the column, CP932.
const std::string& ColumnSeparator(CsvColumn column);

class CsvFields {
 public:
  std::string& operator[](CsvColumn column) { return values_[static_cast<std::size_t>(column)]; }
  const std::string& operator[](CsvColumn column) const {
    return values_[static_cast<std::size_t>(column)];
  }
  // The values in column order.
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }
  bool operator==(const CsvFields&) const = default;

 private:
  std::array<std::string, kCsvColumnCount> values_;
};

}  // namespace zlv
