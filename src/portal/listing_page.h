// The portal's shop listing page: the shop count it states, the shop IDs of its article tags
// and the few columns a shop's block shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/shop_columns.h"
#include "portal/cancel_flag.h"
#include "portal/page_pieces.h"

namespace zlv {

// The number after the "justify-end" paragraph (commas removed); 0 when absent or not a
// number. Stops early when cancelled.
// stated (when given) tells whether the page states a count at all.
int ParseShopCount(const PagePieces& pieces, const CancelFlag* cancel = nullptr,
                   bool* stated = nullptr);

// The shop ID of a trimmed article piece ("shoplist-12345-1" gives "12345"); empty if none.
std::string ShopIdOf(std::string_view articlePiece);

// True for a trimmed piece that opens an article element.
inline bool IsArticleStart(std::string_view trimmedPiece) {
  return trimmedPiece.substr(0, 3) == "<ar";
}

// True when the page holds an article with a shop ID.
bool HasShopArticle(const PagePieces& pieces);
// The record of the shop whose article starts at piece k, with the columns its block gives:
// 店舗名, 店舗状況, 最低注文条件, 店舗評価 and 備考; the others empty.
CsvFields ReadShopBlock(const PagePieces& pieces, std::size_t k,
                        const CancelFlag* cancel = nullptr);

// Walks the articles in page order: for each one with a shop ID, counts it in shopIndex and
// calls onShop(shopId, pieceIndex). Ends once shopIndex reaches shopCount, or when cancelled.
template <typename OnShop>
void WalkListingShops(const PagePieces& pieces, int shopCount, int& shopIndex,
                      const CancelFlag* cancel, OnShop&& onShop) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view piece = pieces.Trimmed(k);
    if (IsArticleStart(piece)) {
      const std::string shopId = ShopIdOf(piece);
      if (!shopId.empty()) {
        ++shopIndex;
        onShop(shopId, k);
      }
    }
    if (shopIndex >= shopCount || IsCancelled(cancel)) break;
  }
}

}  // namespace zlv
