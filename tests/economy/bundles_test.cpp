// Special bundles: the feed, the contents with owned items and their refund, the one price button, the
// purchase as one net change per currency, and how the contents read in the dialog and the preview cards.
#include <gtest/gtest.h>

#include "economy/bundles/bundle_cards.h"
#include "economy/bundles/special_offers.h"
#include "test_catalogs.h"

namespace kop::economy {
namespace {

// The parser takes a whole feed, so the one object is wrapped in an array first. Expecting no feed
// error and no skipped entry makes a typo in a test's JSON show up here, with the text that caused
// it. Without that check a malformed bundle would come back disabled and fail later as a puzzling
// price or purchase status.
offers bundle(const char* json) {
  auto feed = parseOffersFeed(std::string("[") + json + "]");
  EXPECT_TRUE(feed.error.empty() && feed.skipped.empty()) << json;
  return feed.bundles.at(0);
}

// A bad entry is replaced by a disabled one rather than dropped, so positions in the feed still
// hold: four entries in, four bundles out, and D is still at index 3. B fails on a string where a
// boolean belongs, C on a negative price, which makes the two skipped entries.
TEST(OffersFeed, AMalformedBundleKeepsItsPositionHidden) {
  auto feed = parseOffersFeed(R"([
    {"Name": "A", "Enabled": true, "UseGoldPrice": true, "GoldPrice": 10},
    {"Name": "B", "Enabled": "yes"},
    {"Name": "C", "Enabled": true, "KupangPrice": -5},
    {"Name": "D", "Enabled": true}
  ])");
  ASSERT_EQ(feed.bundles.size(), 4u);
  EXPECT_EQ(feed.skipped.size(), 2u);
  EXPECT_FALSE(feed.bundles[1].Enabled);
  EXPECT_FALSE(feed.bundles[2].Enabled);
  EXPECT_EQ(feed.bundles[3].Name, "D");
  // Valid JSON that is not an array is an error of the feed as a whole, not a skipped entry.
  EXPECT_FALSE(parseOffersFeed("{}").error.empty());
}

// The two Use flags choose the currency, not the prices present: the first case carries a kupang
// price of 900 yet costs 30 goldbar. Exactly one flag must be set; with both or neither there is
// no price, and the amount is 0 even where a price is given. The feed's kupang is the currency
// called kesh in code.
TEST(Bundles, PriceButtonByFlags) {
  struct Case {
    const char* json;
    BundlePrice::Currency currency;
    std::int32_t amount;
  } cases[] = {
      {R"({"UseGoldPrice": true, "GoldPrice": 30, "KupangPrice": 900})", BundlePrice::Currency::Goldbar, 30},
      {R"({"UseKupangPrice": true, "KupangPrice": 900})", BundlePrice::Currency::Kesh, 900},
      {R"({"UseGoldPrice": true, "UseKupangPrice": true, "GoldPrice": 1})", BundlePrice::Currency::None, 0},
      {R"({"GoldPrice": 1})", BundlePrice::Currency::None, 0},
  };
  for (const auto& c : cases) {
    auto p = bundlePrice(bundle(c.json));
    EXPECT_EQ(p.currency, c.currency) << c.json;
    EXPECT_EQ(p.amount, c.amount) << c.json;
  }
}

// Contents keep one entry per listed code, duplicates included, and ownership is judged for each
// entry on its own.
TEST(Bundles, OwnedContentsAreRefundedAndUnknownCodesLeftOut) {
  const auto catalogs = test::smallCatalogs();
  ItemLists owned;
  owned.of(ItemKind::PoliceChar) = {"POL02"};
  auto b = bundle(R"({"PoliceCharacters": ["POL02", "POL99", "POL02"], "RobberCharacters": ["ROB02"],
                      "Emote": ["Wave"], "GoldAmount": 100})");
  auto contents = bundleContents(b, catalogs, owned);
  // The four are POL02 twice, ROB02 and Wave; the 100 gold is not among the contents. This has to
  // be an ASSERT because the lines below index into the list.
  ASSERT_EQ(contents.size(), 4u) << "the unknown code yields nothing";
  EXPECT_TRUE(contents[0].owned);
  EXPECT_FALSE(contents[2].owned);
  // Each owned POL02 gives back 200 kesh, so two entries make 400. The same bundle with nothing
  // owned refunds 0.
  EXPECT_EQ(bundleRefund(contents), 400) << "listed twice, refunded twice";
  EXPECT_EQ(bundleRefund(bundleContents(b, catalogs, ItemLists{})), 0);
}

TEST(Bundles, PurchaseIsOneNetChangePerCurrency) {
  const auto catalogs = test::smallCatalogs();
  ItemLists owned;
  owned.of(ItemKind::PoliceChar) = {"POL02"};
  struct Case {
    // The columns are the bundle, the currency the player pays with, the two balances before the
    // purchase, and the planned outcome. A balance equal to the price is enough, as 300 kesh
    // against 300, while 49 goldbar against 50 is not. Paying in a currency the bundle isn't
    // priced in is refused however rich the player is, and a refused plan changes neither balance.
    const char* json;
    BundlePrice::Currency paying;
    std::int32_t kesh, goldbar;
    BundlePurchase::Status status;
    std::int64_t keshChange, goldbarChange;
  } cases[] = {
      // kesh +500 granted, 300 charged: +200 in one change
      {R"({"UseKupangPrice": true, "KupangPrice": 300, "KupangAmount": 500})", BundlePrice::Currency::Kesh, 300, 0,
       BundlePurchase::Status::Bought, 200, 0},
      // owned POL02 refunds 200 kesh although goldbar pays
      {R"({"UseGoldPrice": true, "GoldPrice": 50, "PoliceCharacters": ["POL02", "POL01"], "GoldAmount": 10})",
       BundlePrice::Currency::Goldbar, 0, 50, BundlePurchase::Status::Bought, 200, -40},
      {R"({"UseGoldPrice": true, "GoldPrice": 50})", BundlePrice::Currency::Goldbar, 0, 49,
       BundlePurchase::Status::NotEnough, 0, 0},
      {R"({"UseGoldPrice": true, "GoldPrice": 50})", BundlePrice::Currency::Kesh, 9999, 9999,
       BundlePurchase::Status::NotForSale, 0, 0},
      {R"({"UseGoldPrice": true, "UseKupangPrice": true})", BundlePrice::Currency::Kesh, 9999, 9999,
       BundlePurchase::Status::NotForSale, 0, 0},
  };
  for (const auto& c : cases) {
    auto p = planBundlePurchase(bundle(c.json), c.paying, c.kesh, c.goldbar, catalogs, owned, false);
    EXPECT_EQ(p.status, c.status) << c.json;
    EXPECT_EQ(p.keshChange, c.keshChange) << c.json;
    EXPECT_EQ(p.goldbarChange, c.goldbarChange) << c.json;
  }
  // The price is 0, so empty balances would cover it; only the last argument, true for a guest,
  // makes this a refusal.
  auto guest = planBundlePurchase(bundle(R"({"UseKupangPrice": true})"), BundlePrice::Currency::Kesh, 0, 0, catalogs,
                                  owned, true);
  EXPECT_EQ(guest.status, BundlePurchase::Status::Guest);
}

TEST(Bundles, GrantsListItemsThenGoldbarThenKesh) {
  const auto catalogs = test::smallCatalogs();
  ItemLists owned;
  owned.of(ItemKind::PoliceChar) = {"POL01"};
  auto p = planBundlePurchase(bundle(R"({"UseKupangPrice": true, "KupangPrice": 0, "KupangAmount": 5,
      "GoldAmount": 100, "PoliceCharacters": ["POL01"], "Pets": ["PET02"]})"),
                              BundlePrice::Currency::Kesh, 0, 0, catalogs, owned, false);
  ASSERT_EQ(p.status, BundlePurchase::Status::Bought);
  // The order of grants does not follow the JSON, where the kupang amount comes before the items:
  // items come first, then goldbar, then kesh. The comparison is on the whole vector, so a change
  // of order fails too.
  const std::vector<Grant> expected = {Grant::item(ItemKind::PoliceChar, "POL01"), Grant::item(ItemKind::Pet, "PET02"),
                                       Grant::goldbar(100), Grant::kesh(5)};
  EXPECT_EQ(p.grants, expected) << "owned contents are granted again and still listed";
  EXPECT_EQ(p.refund, 100);
  // 5 kesh granted plus 100 refunded for the owned POL01, less a price of 0.
  EXPECT_EQ(p.keshChange, 105);
}

TEST(Bundles, DialogRowsAndPreviewCardsFollowTheContents) {
  auto catalogs = test::smallCatalogs();
  // The same code in both phrase lists names two things; each reads as its own team's.
  ChatDetails shared;
  shared.name = "QC01";
  shared.shortText = "Hi";
  // Both lists get the same phrase while the bundle names only the robber one, so a lookup that
  // ignored the team would show up as a wrong suffix in the row or a wrong title on the card.
  catalogs.quickChats.policeChatList = CatalogList<ChatDetails>({shared});
  catalogs.quickChats.robberChatList = CatalogList<ChatDetails>({shared});
  ItemLists owned;
  owned.of(ItemKind::PoliceChar) = {"POL02"};
  auto b = bundle(R"({"PoliceCharacters": ["POL02"], "RobberQuickchat": ["QC01"], "Emote": ["Wave"],
                      "GoldAmount": 50, "KupangAmount": 500})");

  // Label and count are joined to compare a row as one text. An item counts as "X 1", a currency
  // shows its amount.
  std::vector<std::string> rows;
  for (const auto& r : bundleRows(b, catalogs, owned, "Gold", "Kesh")) rows.push_back(r.label + " " + r.count);
  EXPECT_EQ(rows, (std::vector<std::string>{"POL02 X 1", "Hi(Robber) X 1", "Wave X 1", "Gold X 50", "Kesh X 500"}));

  struct Expected {
    const char* title;
    const char* name;
    bool owned;
    std::int32_t refund;
  };
  const Expected expected[] = {{"POLICE", "POL02", true, 200},
                               {"QUICKCHATROBBER", "Hi", false, 0},
                               {"EMOTE", "", false, 10},
                               {"GOLDBAR", "+50", false, 0},
                               {"KESH", "+500", false, 0}};
  const auto cards = bundleCards(b, catalogs, owned);
  // Stops the test before the loop could read past the end of the expected table.
  ASSERT_EQ(cards.size(), std::size(expected));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].titleKey, expected[i].title) << i;
    EXPECT_EQ(cards[i].name, expected[i].name) << i;
    EXPECT_EQ(cards[i].owned, expected[i].owned) << i;
    // The refund is compared on owned cards only, which here means the 200 of POL02.
    if (cards[i].owned) {
      EXPECT_EQ(cards[i].refundValue, expected[i].refund) << i;
    }
  }
  EXPECT_EQ(cards[3].picture, "ui/currency_goldbar");
}

}  // namespace
}  // namespace kop::economy
