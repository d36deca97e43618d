// The 20 columns of a shop's record, in file order, and the record being built: a value for
// each column, CP932, empty until a page gives one.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace zlv {

enum class CsvColumn : std::size_t {
  kShopId,          // 店舗ID
  kShopName,        // 店舗名
  kStatus,          // 店舗状況
  kIntroduction,    // 店舗紹介文
  kGenre,           // ジャンル
  kOrderHours,      // 受付時間
  kHolidays,        // 定休日
  kMinimumOrder,    // 最低注文条件
  kPostalCode,      // 郵便番号
  kAddress,         // 住所
  kDeliveryFee,     // 送料
  kPoints,          // ポイント
  kPerks,           // Zelvino特典
  kPaymentMethods,  // ご利用できるお支払い方法
  kCourier,         // 配達員
  kShopComment,     // 店舗からのコメント
  kInformation,     // Information
  kRating,          // 店舗評価
  kRemarks,         // 備考
  kDetailUrl,       // 詳細ページURL
};

inline constexpr std::size_t kCsvColumnCount = 20;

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
