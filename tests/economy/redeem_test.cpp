// Redeem codes: the feed read strictly, codes matched without regard to case, granted once per account,
// items no catalog has granted nothing, guests refused.
#include <gtest/gtest.h>

#include "economy/redeem/redeem_codes.h"
#include "test_catalogs.h"

namespace kop::economy {
namespace {

// The feed text goes through the parser, which yields usable records, skipped entries and an
// error, and the records then go to redeem together with the codes the account has used. The five
// entries mix two spellings of one code, a wrongly typed amount and a record without a code.
const char* kFeed = R"([
  {"Name": "launch", "Code": "Promo1", "Kesh": 500, "Gold": 0, "PoliceChar": ["POL02", "POL99"]},
  {"Name": "emote only", "Code": "WAVE", "Emote": ["Wave"]},
  {"Name": "broken", "Code": "BAD", "Kesh": "lots"},
  {"Name": "second launch", "Code": "PROMO1", "Gold": 20, "RobberQuickchat": ["RQC05"]},
  {"Name": "no code", "Kesh": 1000}
])";

TEST(RedeemFeed, MalformedEntriesAreSkippedTheRestWorks) {
  auto feed = parseRedeemFeed(kFeed);
  EXPECT_TRUE(feed.error.empty());
  // Five entries leave four: the text in Kesh drops BAD, while the entry without a code is kept.
  ASSERT_EQ(feed.codes.size(), 4u);
  EXPECT_EQ(feed.skipped.size(), 1u);
  EXPECT_EQ(feed.codes[1].Emote, std::vector<std::string>{"Wave"});
  // A body that is not a complete JSON array is an error for the whole feed, unlike a bad entry
  // inside one.
  for (const char* body : {"{\"data\": []}", "not json", "", "[1"})
    EXPECT_FALSE(parseRedeemFeed(body).error.empty()) << body;
  EXPECT_EQ(parseRedeemFeed("[42, {\"Code\": 7}]").skipped.size(), 2u);
}

TEST(Redeem, OutcomesByInput) {
  const auto catalogs = test::smallCatalogs();
  const auto feed = parseRedeemFeed(kFeed).codes;
  using S = RedeemResult::Status;
  struct Case {
    const char* input;
    std::vector<std::string> used;
    bool guest;
    S status;
  } cases[] = {
      {"promo1", {}, false, S::Granted},
      {"WAVE", {"WAVE"}, false, S::AlreadyClaimed},
      {"wave", {"WAVE"}, false, S::AlreadyClaimed},
      {"NOPE", {}, false, S::Invalid},
      {"", {}, false, S::Invalid},
      {"BAD", {}, false, S::Invalid},
      {"promo1", {}, true, S::Guest},
  };
  // The empty input must stay Invalid although the feed keeps a record with no code, or it would
  // pay out 1000 kesh.
  for (const auto& c : cases) EXPECT_EQ(redeem(c.input, feed, c.used, catalogs, c.guest).status, c.status) << c.input;
}

TEST(Redeem, TwoRecordsWithOneCodeGrantBothUnknownItemsNothing) {
  const auto catalogs = test::smallCatalogs();
  auto r = redeem("Promo1", parseRedeemFeed(kFeed).codes, {}, catalogs, false);
  ASSERT_EQ(r.status, RedeemResult::Status::Granted);
  EXPECT_EQ(r.code, "PROMO1") << "recorded in upper case";
  // Grants follow feed order across both records. The first record's Gold of 0 adds no grant, and
  // POL99 is reported apart.
  const std::vector<Grant> expected = {Grant::kesh(500), Grant::item(ItemKind::PoliceChar, "POL02"), Grant::goldbar(20),
                                       Grant::item(ItemKind::RobberQuickchat, "RQC05")};
  EXPECT_EQ(r.grants, expected);
  EXPECT_EQ(r.unknownItems, std::vector<std::string>{"POL99"});

  auto emote = redeem("wave", parseRedeemFeed(kFeed).codes, {}, catalogs, false);
  EXPECT_EQ(emote.grants, std::vector<Grant>{Grant::item(ItemKind::Emote, "Wave")}) << "one card, no amounts";
}

}  // namespace
}  // namespace kop::economy
