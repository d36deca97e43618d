/*
 * Builds each simulated shop from the world's seed, the city index and the shop's number k, so the
 * same arguments always give the same shop. BuildShop fills the listing fields first.
 * BuildDetailItems then appends the detail items in page order, with BuildAddress writing the
 * address among them. AddForeignTexts runs last and rewrites a few items from a stream of its own.
 * Each stream is keyed by a distinct tag with city and k, and within a stream the order of the
 * draws decides what each field gets. ShopGenres is shared with BuildShop, so a shop's genres
 * agree whether built alone or whole.
 */
#include "sim/shop_model.h"

#include <algorithm>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "sim/address_rules.h"
#include "sim/number_format.h"
#include "sim/rng.h"
#include "sim/world.h"

namespace zlv::sim {
namespace {

// Distinct tags keep the genre, shop and foreign-text streams apart; changing one of these values
// changes what that stream draws for every shop.
enum Tag : std::uint64_t { kGenreTag = 101, kShopTag, kForeignTextTag };

// ShopGenres picks from this list in 60 percent of its draws, so these indexes turn up more often
// than the rest; each must stay below kGenreCount.
constexpr int kPopularGenres[] = {0, 1, 3, 4, 5, 8, 13, 15, 17, 19, 20, 23, 28, 32, 37, 43};
constexpr const char* kKinds[] = {"",         "麺屋 ",         "鮨処 ",     "キッチン ", "食堂 ",
                                  "お弁当の", "ピッツェリア ", "中華酒場 ", "焼肉 ",     "茶房 "};
constexpr const char* kBrands[] = {
    "はなまる",   "まねき",   "福寿",   "銀河",      "ひまわり",
    "大黒",       "一番星",   "さくら", "ﾋﾞｽﾄﾛ ﾏﾙｺ", "Bistro&amp;Bar Luce",
    "ZEN",        "まごころ", "金の鶏", "龍門",      "Trattoria Sole",
    "ごちそう屋", "たんぽぽ", "すみれ", "Café Lune", "天狗",
    "松屋敷",     "匠",       "こぶし", "髙はし"};
// Repeated entries weight the pick: six of the eleven entries are the same word.
constexpr const char* kStatuses[] = {"受付中",     "受付中",     "受付中",     "受付中",
                                     "受付中",     "受付中",     "開店時間前", "開店時間前",
                                     "営業時間外", "営業時間外", "受付休止中"};
// BuildShop walks this array in steps of three modulo eight, so its count of eight is built into
// that arithmetic.
const Icon kIcons[] = {{"icon-free-delivery.svg", "送料無料"},
                       {"icon-coupon.svg", "クーポンあり"},
                       {"icon-point.svg", "ポイント2倍"},
                       {"icon-takeout.svg", "テイクアウト可"},
                       {"icon-new.svg", "新規出店"},
                       {"icon-card.svg", "カード決済OK"},
                       {"icon-reserve.svg", "予約注文 受付中"},
                       {"icon-eco.svg", "エコ容器&amp;割り箸なし"}};
constexpr const char* kHours[] = {"11:00～14:30",        "17:00～22:00",        "10:00～21:00",
                                  "月～金 11:00～15:00", "土日祝 11:00～21:30", "24時間営業",
                                  "11:30〜23:00"};
constexpr const char* kHolidays[] = {"不定休", "毎週水曜日", "年中無休", "第2・第4火曜日",
                                     "日曜日&amp;祝日"};
constexpr const char* kFees[] = {"300円", "無料", "300円&nbsp;（2,000円以上のご注文で無料）",
                                 "200円～500円（距離により異なります）"};
constexpr const char* kPoints[] = {"100円につき1ポイント", "ポイント&times;2倍キャンペーン中",
                                   "対象外"};
constexpr const char* kPerks[] = {"初回注文で200円OFF&amp;ドリンク1杯サービス", "なし",
                                  "3,000円以上で餃子1人前プレゼント", "ﾃｲｸｱｳﾄ&rArr;10%OFF"};
constexpr const char* kPayments[] = {"クレジットカード", "代金引換（現金）", "電子マネー",
                                     "QRコード決済", "ギフト券"};
constexpr const char* kCouriers[] = {"店舗スタッフがお届けします",
                                     "Zelvino配達パートナーがお届けします"};
constexpr const char* kComments[] = {"いつもご利用ありがとうございます&rsquo;!",
                                     "出来たてをお届けします&middot;ご注文お待ちしております。",
                                     "当店の&#39;名物&#39;は特製ダレの唐揚げ&times;3種盛り。",
                                     "ﾗﾝﾁﾀｲﾑは大盛り無料&#039;です",
                                     "季節限定メニュー始めました🍜",
                                     "&alpha;波が出るほど癒やしの味を、ご家庭で。",
                                     "\"おすすめ\"の一品をぜひどうぞ",
                                     "お急ぎの方は&rArr;お電話でもご注文いただけます"};
constexpr const char* kInfos[] = {"年末年始の営業時間が変更になります",
                                  "一部商品が品切れの場合がございます。",
                                  "&lt;重要&gt;配達エリアを拡大しました"};
constexpr const char* kIntros[] = {
    "当店自慢の&quot;濃厚スープ&quot;をご家庭で。　毎朝仕込む出汁と自家製麺の組み合わせ。",
    "地元で愛されて30年。  素材にこだわった料理を、  出来たてのままお届けします。",
    "　&quot;おいしい&quot;を、もっと身近に。　ﾃｲｸｱｳﾄもお気軽にどうぞ。",
    "旬の食材&amp;厳選した調味料で、一品一品ていねいに。",
    "お誕生日やパーティーにも。　　大皿料理のご予約承ります🎉"};
constexpr const char* kBuildings[] = {" ｻﾝﾗｲｽﾞﾋﾞﾙ 2F", "&nbsp;ﾊﾟｰｸﾊｲﾂ101", " 第2ビル1階",
                                      " 駅前プラザ B1"};
// Texts with characters CP932 cannot hold and character references the fixed replacements
// leave, and what they must not decode (controls, a surrogate, past U+10FFFF, an unknown name).
constexpr const char* kForeignTexts[] = {
    "&amp;lt;お知らせ&amp;gt;営業時間を延長しました",
    "記念日に&#127881;ケーキをどうぞ",
    "&#61;1+1セット",
    "改行&#10;空&#0;代&#xD800;超&#x110000;不明&foo;です",
    "♡ 한국어 메뉴 𠮷田の店 \xEE\x80\x80 11:30〜23:00\xC2\xA0税込 &#x2661;",
};
// Addresses at the byte limits of the address rules, as CP932 with "?" counts them: seven
// bytes (one short of a city part) and ten (no postal question).
constexpr const char* kShortAddresses[] = {"北区é12", "東京都♡123"};
// Indexed by chome - 1, so chome must be 1 to 9.
constexpr const char* kKanjiDigits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
// Indexed by digit - 1; zero gets its own character in WideNumber.
constexpr const char* kWideDigits[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};

std::string Num(int n) { return std::to_string(n); }

// One full-width digit per decimal digit: 12 gives １２ and 30 gives ３０ through the zero branch; n
// must not be negative, as a minus sign has no entry.
std::string WideNumber(int n) {
  std::string out;
  for (char c : std::to_string(n)) out += c == '0' ? "０" : kWideDigits[c - '1'];
  return out;
}

// The street part of an address after the town: chome, block and house in one of the ways
// shops write them.
std::string StreetPart(Draw& d, StreetNotation& notation) {
  // All three numbers are drawn before the style, whichever of them the style then uses, so the
  // number of draws is the same for every notation.
  int chome = d.Between(1, 9), block = d.Between(1, 30), house = d.Between(1, 25);
  // The bands are cut at 50, 68, 80, 88 and 94: a style of 70 lands in the third band and writes
  // block and house only, such as 12-5.
  int style = d.Below(100);
  if (style < 50) {
    notation = StreetNotation::kChomeDigits;
    return Num(chome) + "丁目" + Num(block) + "-" + Num(house);
  }
  if (style < 68) {
    notation = StreetNotation::kChomeKanji;
    return std::string(kKanjiDigits[chome - 1]) + "丁目" + Num(block) + "-" + Num(house);
  }
  if (style < 80) {
    notation = StreetNotation::kBlockOnly;
    return Num(block) + "-" + Num(house);
  }
  if (style < 88) {
    notation = StreetNotation::kChomeFullWidth;
    return WideNumber(chome) + "丁目" + WideNumber(block) + "－" + WideNumber(house);
  }
  if (style < 94) {
    notation = StreetNotation::kChomeTens;
    return "十" + std::string(kKanjiDigits[chome - 1]) + "丁目" + Num(block) + "番地";
  }
  // The last band writes a place name without digits, and BuildAddress then adds no building.
  notation = StreetNotation::kNoNumber;
  return "字大沢";
}

// An empty list class marks the body as paragraphs; each inner vector is one paragraph and its
// strings are that paragraph's lines.
void AddParagraphs(Shop& shop, const char* heading,
                   std::vector<std::vector<std::string>> paragraphs) {
  shop.items.push_back({heading, "", false, std::move(paragraphs)});
}

// Each text becomes a one-line entry; an empty texts vector still adds the heading, with an empty
// list.
void AddList(Shop& shop, const char* heading, const char* listClass, bool spanned,
             const std::vector<std::string>& texts) {
  DetailItem item{heading, listClass, spanned, {}};
  for (const std::string& text : texts) item.entries.push_back({text});
  shop.items.push_back(std::move(item));
}

// Writes the 住所 item and shop.address together, so the flags in shop.address describe the text on
// the page.
void BuildAddress(const World& world, Draw& d, Shop& shop) {
  const City& city = world.data().cities()[shop.city];
  // The row is drawn from the shop's own city, so the town part always belongs to that city.
  shop.address.row =
      city.rows[static_cast<std::size_t>(d.Below(static_cast<int>(city.rows.size())))];
  std::string street = StreetPart(d, shop.address.street);
  bool digits = shop.address.street != StreetNotation::kNoNumber;
  // Only a street with digits may carry a building; when digits is false, short-circuit evaluation
  // skips the Percent draw entirely.
  std::string building = digits && d.Percent(20) ? d.Pick(kBuildings) : "";
  std::string local = city.name + world.Town(shop.address.row) + street;
  std::string pref = world.data().AreaName(city.areaKey);
  // Short-circuit again: the split draw happens only when there is a building.
  bool split = !building.empty() && d.Percent(40);
  // A building on a line of its own loses the space that joined it to the street.
  auto add = [&](const std::string& head) {
    if (split) {
      // find_first_not_of(' ') strips only leading spaces, so an entry that starts with &nbsp;
      // keeps it.
      AddParagraphs(shop, "住所", {{head}, {building.substr(building.find_first_not_of(' '))}});
    } else {
      AddParagraphs(shop, "住所", {{head + building}});
    }
  };
  // In 15 percent of shops the prefecture is left off, but only when completing it from the rest
  // gives back this very prefecture without ambiguity; otherwise the full form below is written.
  if (d.Percent(15)) {
    std::string value =
        local + (split ? " " + building.substr(building.find_first_not_of(' ')) : building);
    // The check sees the text as the page will show it, with a split building joined by a space,
    // converted to CP932 for CompletePrefecture.
    PrefectureCompletion c = CompletePrefecture(world.data(), cp932::FromUtf8(value));
    if (!c.ambiguous && c.prefecture == cp932::FromUtf8(pref)) {
      shop.address.prefectureWritten = false;
      add(local);
      return;
    }
  }
  // Both the usual form and the fallback when the check fails: prefecture, city, town, street and
  // building.
  add(pref + local);
}

void BuildDetailItems(const World& world, Draw& d, Shop& shop) {
  std::vector<std::string> hours;
  // Each range is drawn on its own, so the same range may appear twice.
  int ranges = d.Between(1, 3);
  for (int i = 0; i < ranges; ++i) hours.push_back(d.Pick(kHours));
  AddList(shop, "受付時間", "p-shop-info__list", false, hours);
  AddParagraphs(shop, "定休日", {{d.Pick(kHolidays)}});
  // Below 70 a minimum amount of 10 to 30 hundreds of yen, from 70 to 75 the heading with an empty
  // paragraph, and from 76 on no item at all.
  int order = d.Below(100);
  if (order < 70) {
    AddParagraphs(shop, "最低注文条件", {{Thousands(d.Between(10, 30) * 100) + "円"}});
  } else if (order < 76) {
    AddParagraphs(shop, "最低注文条件", {{""}});
  }
  BuildAddress(world, d, shop);
  AddParagraphs(shop, "送料", {{d.Pick(kFees)}});
  AddParagraphs(shop, "ポイント", {{d.Pick(kPoints)}});
  AddParagraphs(shop, "Zelvino特典", {{d.Pick(kPerks)}});
  std::vector<std::string> pay;
  // A run of consecutive methods that wraps past the end: first 3 and count 3 give entries 3, 4
  // and 0, and since count stays under 5 no method repeats.
  int first = d.Below(5), count = d.Between(1, 4);
  for (int i = 0; i < count; ++i) pay.push_back(kPayments[(first + i) % 5]);
  AddList(shop, "ご利用できるお支払い方法", "p-shop-info__pay", true, pay);
  AddParagraphs(shop, "配達員", {{d.Pick(kCouriers)}});
  // 60 percent get one paragraph, 25 percent two paragraphs, and the rest one paragraph of two
  // lines.
  int commentStyle = d.Below(100);
  if (commentStyle < 60) {
    AddParagraphs(shop, "店舗からのコメント", {{d.Pick(kComments)}});
  } else if (commentStyle < 85) {
    AddParagraphs(shop, "店舗からのコメント", {{d.Pick(kComments)}, {d.Pick(kComments)}});
  } else {
    // One paragraph with a line break inside it. The text after the break is drawn first:
    // that is the order the pages of every seed were generated in.
    std::string afterBreak = d.Pick(kComments);
    std::string beforeBreak = d.Pick(kComments);
    AddParagraphs(shop, "店舗からのコメント", {{beforeBreak, afterBreak}});
  }
  // Without news the heading still appears, over an empty news list.
  if (d.Percent(70)) {
    AddParagraphs(shop, "Information", {{d.Pick(kInfos)}});
  } else {
    AddList(shop, "Information", "p-shop-info__news", false, {});
  }
}

// A few shops carry the texts above: drawn apart from the shop's other texts, which stay what
// they were for every seed.
void AddForeignTexts(const World& world, Shop& shop) {
  Draw d(world.seed(), {kForeignTextTag, static_cast<std::uint64_t>(shop.city),
                        static_cast<std::uint64_t>(shop.k)});
  for (DetailItem& item : shop.items) {
    // The short address replaces the whole 住所 body; prefectureWritten goes back to true even if
    // BuildAddress had cleared it.
    if (item.heading == "住所" && d.Percent(4)) {
      item.entries = {{d.Pick(kShortAddresses)}};
      shop.address.prefectureWritten = true;
      shop.address.shortForm = true;
    } else if (item.heading == "Information" && d.Percent(8)) {
      item.listClass.clear();
      item.spanned = false;
      item.entries = {{d.Pick(kForeignTexts)}};
    }
  }
  // In 3 percent of shops both names gain a quoted prefix written as entities; an empty name stays
  // empty, so a page without a menu link keeps none.
  if (d.Percent(3)) {
    shop.listingName = "&quot;A&quot; " + shop.listingName;
    if (!shop.name.empty()) shop.name = "&quot;A&quot; " + shop.name;
  }
}

}  // namespace

// Uses its own tag, so it returns the same genres whether called alone or from BuildShop.
std::vector<int> ShopGenres(const World& world, std::size_t city, int k) {
  Draw d(world.seed(),
         {kGenreTag, static_cast<std::uint64_t>(city), static_cast<std::uint64_t>(k)});
  std::vector<int> genres;
  // Half the shops get one genre, 60 percent of the rest get two and the others three: 50, 30 and
  // 20 percent in all.
  int count = d.Percent(50) ? 1 : d.Percent(60) ? 2 : 3;
  while (static_cast<int>(genres.size()) < count) {
    // Duplicates are drawn again until count distinct genres exist; the first one drawn stays the
    // shop's own genre.
    int g = d.Percent(60) ? d.Pick(kPopularGenres) : d.Below(kGenreCount);
    if (std::find(genres.begin(), genres.end(), g) == genres.end()) genres.push_back(g);
  }
  return genres;
}

Shop BuildShop(const World& world, std::size_t city, int k) {
  // The order of the draws below fixes every field: inserting a draw anywhere changes all later
  // fields for every seed.
  Draw d(world.seed(), {kShopTag, static_cast<std::uint64_t>(city), static_cast<std::uint64_t>(k)});
  Shop shop;
  shop.id = world.ShopId(city, k);
  shop.city = city;
  shop.k = k;
  shop.genres = ShopGenres(world, city, k);

  const City& home = world.data().cities()[city];
  std::string brand = std::string(d.Pick(kKinds)) + d.Pick(kBrands);
  // The branch town is drawn apart from the address town in BuildAddress, so the two may differ.
  std::string branch =
      world.Town(home.rows[static_cast<std::size_t>(d.Below(static_cast<int>(home.rows.size())))]);
  std::string fullName = brand + " " + branch + "店";
  shop.listingName = d.Percent(10) ? brand : fullName;
  shop.name = d.Percent(95) ? fullName : "";  // empty: this page has no menu link

  shop.status = d.Percent(4) ? "" : d.Pick(kStatuses);
  int icons = d.Below(4);
  int firstIcon = d.Below(8);
  // Steps of three modulo eight give distinct icons: firstIcon 6 with three icons gives entries 6,
  // 1 and 4.
  for (int i = 0; i < icons; ++i) shop.icons.push_back(kIcons[(firstIcon + i * 3) % 8]);
  if (d.Percent(85)) {
    // The rating is drawn in tenths: 37 becomes ★3.7, so ratings run from 3.0 to 4.9.
    int rating = d.Between(30, 49);
    shop.spans.push_back("★" + Num(rating / 10) + "." + Num(rating % 10));
    // A review count appears only after a rating, never after NEW.
    if (d.Percent(60)) shop.spans.push_back("(" + Num(d.Between(3, 999)) + "件)");
  } else {
    shop.spans.push_back("NEW");
  }
  if (d.Percent(70))
    shop.spans.push_back(Num(d.Between(2, 4) * 10) + "～" + Num(d.Between(5, 7) * 10) + "分");
  if (d.Percent(85)) {
    shop.spans.push_back(Thousands(d.Between(5, 30) * 100) + "円以上からお届け");
  }

  // ShopGenres always returns at least one genre, so front() has an element to read.
  shop.genreText =
      d.Percent(97) ? std::string(kGenres[static_cast<std::size_t>(shop.genres.front())].name) : "";
  shop.detailCrumb = d.Percent(30);
  shop.intro = d.Percent(90) ? d.Pick(kIntros) : "";
  // Detail items take their draws from the same stream after the listing fields; AddForeignTexts
  // then rewrites a few of them.
  BuildDetailItems(world, d, shop);
  AddForeignTexts(world, shop);
  return shop;
}

}  // namespace zlv::sim
