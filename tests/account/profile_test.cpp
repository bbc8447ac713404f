// The profile cache and the record operations against the in-memory cloud: loading and repairing a record,
// currency changes, unlock additions, changes close together, the payout writer and guests.
#include <filesystem>

#include "account/cloud/profile_schema.h"
#include "account/player_data_manager.h"
#include "account_fixture.h"

namespace kop::account::test {
namespace {

// Seeds records straight into an in-memory cloud, signs clients in on them, calls the balance,
// unlock and refresh operations, and compares the stored record with the client's cache and the
// writes its database wrapper counted. The seeding helper returns the account id that later record
// lookups need, so it comes before the sign-in helper, which also points the shared counter at the
// newest client. Answers arrive while frames run or a raw client is polled, which is why checks
// follow a wait. Offline stretches, restarts and second clients then test how queued writes merge
// with what the cloud holds.
constexpr const char* kPassword = "pass-word-1";

class ProfileTest : public ::testing::Test {
 protected:
  // An account whose record holds exactly `keys` (nothing at all when null).
  std::string seed(const std::string& email, const json& keys) {
    // A separate client on the same backend, so seeding goes through neither the counting database
    // nor the cache under test.
    EmbeddedCloud raw(backend);
    std::string id;
    raw.createUser(email, kPassword, "", [&](const platform::CloudResult<platform::CloudUser>& r) {
      ASSERT_TRUE(r.ok());
      id = r.value().id;
    });
    // Delivers the answer that fills in `id`; the key writes below are addressed with it.
    raw.poll();
    // A null `keys` is not an object and leaves the record untouched. checkProfileValue yields
    // something only for a value it refuses, and such a value goes in through storeUnchecked.
    if (keys.is_object())
      for (const auto& [k, v] : keys.items()) {
        // Values the key table refuses today can still sit in records stored before it checked them.
        if (!checkProfileValue(k, v, ProfileLimits{}))
          raw.writeKey(id, k, v, [](const auto& r) { ASSERT_TRUE(r.ok()) << r.error().message; });
        else
          backend.storeUnchecked(id, k, v);
      }
    // Lets the write answers arrive here, so a refused seed value fails in this helper and not
    // later in the test.
    raw.poll();
    return id;
  }
  // An account without a record reads as an empty object, so callers can index it or ask
  // contains() without a separate check.
  json record(const std::string& id) const { return backend.record(id).value_or(json::object()); }

  // A signed-in client on the seeded account, its record loaded.
  Client& signIn(const std::string& email, const std::function<void(LoginManager&)>& tweak = {}) {
    // The name comes from the number of clients so far: the first is "p0", the next "p1". The
    // restart tests stop and add clients under these names.
    auto& c = harness.add("p" + std::to_string(harness.clients.size()), harness.fake(backend));
    // harness.fake() has just made this client's database, so the pointer is taken now, before
    // another client replaces lastCounting.
    counting = harness.lastCounting;
    // Runs before the sign-in because loading compares the record with the default lists; defaults
    // changed later would miss that comparison.
    if (tweak) tweak(c.login());
    c.login().CloudLogin(email, kPassword, "Email");
    EXPECT_TRUE(
        harness.until([&] { return !c.data().userID.empty() && counting->reads > 0 && !c.login().userlogID.empty(); }));
    // The wait above ends once a read is counted and the ids are set, which does not show that
    // repairs were written back. These frames give those writes time to land.
    harness.run(0.2);
    return c;
  }

  // Declared before the harness, so it is destroyed after it and outlives the clients that use it.
  FakeCloudBackend backend;
  AccountHarness harness{"profile"};
  // Not owned, and null until the first signIn(). Clients added directly through the harness do
  // not update it.
  CountingDatabase* counting = nullptr;
};

TEST_F(ProfileTest, LoadingRepairsAbsentKeysAndMissingDefaults) {
  // Holds the single-value keys but no lists, so even a case that changes nothing loads a record
  // whose lists are absent. The checks therefore count writes for one key, not in total.
  const json full = {{"Username", "ALICE"},      {"Email", "a@x.io"},  {"Platform", "Email"},
                     {"Birthday", "1 May 2000"}, {"Gender", "Female"}, {"Coin", 5},
                     {"TotalCollectedCoin", 5},  {"IngameCoin", 0},    {"TotalCollectedIngameCoin", 0},
                     {"IngameClaimed", 0},       {"Diamond", 0},       {"TotalCollectedDiamond", 0}};
  struct Case {
    const char* name;
    json changes;  // merged over `full`; null values remove the key
    // May be empty; signIn() tests it before calling.
    std::function<void(LoginManager&)> tweak;
    // Gets a copy of the record taken after the load, so repairs that were written back are in it.
    std::function<void(Client&, const json& stored, CountingDatabase& writes)> check;
  };
  const Case cases[] = {
      {"no Coin: 0 shown and written",
       {{"Coin", nullptr}},
       {},
       [](Client& c, const json& stored, CountingDatabase& w) {
         EXPECT_EQ(c.data().coin, 0);
         EXPECT_EQ(stored["Coin"], 0);
         EXPECT_EQ(w.count("Coin"), 1);
       }},
      {"Coin as numeric text is parsed",
       {{"Coin", "1200"}},
       {},
       [](Client& c, const json&, CountingDatabase& w) {
         EXPECT_EQ(c.data().coin, 1200);
         // Parsing changes only the cache: 1200 is a usable value, so the stored text is not
         // rewritten as a number.
         EXPECT_EQ(w.count("Coin"), 0);
       }},
      {"police characters lacking two defaults",
       {{"PoliceUnlockCharacters", {"POL02"}}},
       [](LoginManager& lm) {
         lm.defaultPoliceChar = {"POL01", "POL02", "POL03"};
       },
       [](Client& c, const json& stored, CountingDatabase& w) {
         // Codes already stored keep their place and the missing ones follow in default order:
         // POL02 stays first, then POL01 and POL03 are appended.
         const CodeList expected{"POL02", "POL01", "POL03"};
         EXPECT_EQ(c.data().policeUnlockChars, expected);
         EXPECT_EQ(stored["PoliceUnlockCharacters"], json(expected));
         // Both missing codes go out in a single write of the whole list.
         EXPECT_EQ(w.count("PoliceUnlockCharacters"), 1);
         const auto log = c.logText();
         int lines = 0;
         // Each search resumes one character past the last hit, so every occurrence is counted
         // once and the loop ends at npos. Two missing codes, POL01 and POL03, give two lines.
         for (auto at = log.find("Missing Police Default, Adding"); at != std::string::npos;
              at = log.find("Missing Police Default, Adding", at + 1))
           ++lines;
         EXPECT_EQ(lines, 2);
         EXPECT_FALSE(c.login().missingDefaultPoliceChar);
       }},
      {"robber quick chat lacking a default: no log line",
       {{"RobberQuickChat", {"RQC01", "RQC02", "RQC03"}}},
       {},
       [](Client& c, const json& stored, CountingDatabase& w) {
         // Relies on the client's own default list, which this case does not replace; only RQC04
         // is missing from the three stored codes.
         EXPECT_EQ(c.data().robberQuickChat, (CodeList{"RQC01", "RQC02", "RQC03", "RQC04"}));
         EXPECT_EQ(stored["RobberQuickChat"].size(), 4u);
         EXPECT_EQ(w.count("RobberQuickChat"), 1);
         EXPECT_FALSE(c.logged("Missing Default"));
       }},
      {"five emote slots are replaced by the slot default",
       {{"CurrentEmoteSlot", {"Laugh", "Angry", "Cry", "Love", "Laugh"}}},
       {},
       [](Client& c, const json& stored, CountingDatabase&) {
         // A list of the wrong length is not cut down to four: Laugh, Angry, Cry, Love are dropped
         // together with the fifth entry.
         EXPECT_EQ(c.data().currentEmoteSlot, c.login().defaultCurrentSlotRobberEmote);
         EXPECT_EQ(stored["CurrentEmoteSlot"], json(c.login().defaultCurrentSlotRobberEmote));
       }},
      {"four emote slots are taken as stored",
       {{"CurrentEmoteSlot", {"Love", "Love", "Cry", "Angry"}}},
       {},
       [](Client& c, const json&, CountingDatabase& w) {
         // Love stands twice and stays so. Slots may repeat a code, unlike the unlock lists, which
         // are kept unique.
         EXPECT_EQ(c.data().currentEmoteSlot, (CodeList{"Love", "Love", "Cry", "Angry"}));
         EXPECT_EQ(w.count("CurrentEmoteSlot"), 0);
       }},
      {"no CodeRedeemed: empty, not created",
       {},
       {},
       [](Client& c, const json& stored, CountingDatabase& w) {
         EXPECT_TRUE(c.data().codeRedeemed.empty());
         EXPECT_FALSE(stored.contains("CodeRedeemed"));
         // A key with no default to restore is not repaired, so reading an account that redeemed
         // nothing leaves no trace in its record.
         EXPECT_EQ(w.count("CodeRedeemed"), 0);
       }},
      {"no Username: empty name, not written",
       {{"Username", nullptr}},
       {},
       [](Client& c, const json& stored, CountingDatabase& w) {
         EXPECT_EQ(c.data().username, "");
         EXPECT_FALSE(stored.contains("Username"));
         EXPECT_EQ(w.count("Username"), 0);
       }},
      {"a number that is no 32-bit integer reads as 0 and is left alone",
       {{"Diamond", "lots"}},
       {},
       [](Client& c, const json& stored, CountingDatabase& w) {
         // Differs from an absent Coin, where the 0 is also written: here a value exists, and
         // writing 0 over it would lose it.
         EXPECT_EQ(c.data().diamond, 0);
         EXPECT_EQ(stored["Diamond"], "lots");
         EXPECT_EQ(w.count("Diamond"), 0);
         EXPECT_EQ(c.data().coin, 5);  // the rest of the record still loads
       }},
  };
  int n = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    json keys = full;
    for (const auto& [k, v] : tc.changes.items()) {
      if (v.is_null())
        keys.erase(k);
      else
        keys[k] = v;
    }
    // The backend is shared by the whole loop, so each case needs an address of its own.
    const auto email = "case" + std::to_string(n++) + "@x.io";
    const auto id = seed(email, keys);
    auto& c = signIn(email, tc.tweak);
    tc.check(c, record(id), *counting);
  }
}

TEST_F(ProfileTest, CurrencyChangesMoveBalancesAndLifetimeTotals) {
  struct Case {
    const char* name;
    std::function<void(LoginManager&)> change;
    // Only a positive AdjustCoin or AdjustIngameCoin raises its lifetime total: +1 turns 5000 into
    // 5001, while -50 leaves it. AdjustBothCoin(300) raises both balances and no total.
    // WebShopAdjustDiamond(40) sets the balance, so 70 becomes 40 and not 110.
    int coin, totalCoin, ingame, totalIngame, diamond, totalDiamond;  // expected stored values
  };
  // Start: Coin 1000, TotalCollectedCoin 5000, IngameCoin 200, TotalCollectedIngameCoin 300, Diamond 70,
  // TotalCollectedDiamond 90.
  const Case cases[] = {
      {"AdjustCoin(-50)", [](LoginManager& l) { l.AdjustCoin(-50); }, 950, 5000, 200, 300, 70, 90},
      {"AdjustCoin(0)", [](LoginManager& l) { l.AdjustCoin(0); }, 1000, 5000, 200, 300, 70, 90},
      {"AdjustCoin(1)", [](LoginManager& l) { l.AdjustCoin(1); }, 1001, 5001, 200, 300, 70, 90},
      {"AdjustBothCoin(300)", [](LoginManager& l) { l.AdjustBothCoin(300); }, 1300, 5000, 500, 300, 70, 90},
      {"AdjustIngameCoin(25)", [](LoginManager& l) { l.AdjustIngameCoin(25); }, 1000, 5000, 225, 325, 70, 90},
      {"AdjustDiamond(-20)", [](LoginManager& l) { l.AdjustDiamond(-20); }, 1000, 5000, 200, 300, 50, 90},
      {"WebShopAdjustDiamond(40)", [](LoginManager& l) { l.WebShopAdjustDiamond(40); }, 1000, 5000, 200, 300, 40, 90},
  };
  int n = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto email = "money" + std::to_string(n++) + "@x.io";
    const auto id = seed(email, {{"Coin", 1000},
                                 {"TotalCollectedCoin", 5000},
                                 {"IngameCoin", 200},
                                 {"TotalCollectedIngameCoin", 300},
                                 {"Diamond", 70},
                                 {"TotalCollectedDiamond", 90}});
    auto& c = signIn(email);
    tc.change(c.login());
    // Gives the writes and the reload that follows them time to finish before the record is read.
    harness.run(0.3);
    const auto r = record(id);
    EXPECT_EQ(r["Coin"], tc.coin);
    EXPECT_EQ(r["TotalCollectedCoin"], tc.totalCoin);
    EXPECT_EQ(r["IngameCoin"], tc.ingame);
    EXPECT_EQ(r["TotalCollectedIngameCoin"], tc.totalIngame);
    EXPECT_EQ(r["Diamond"], tc.diamond);
    EXPECT_EQ(r["TotalCollectedDiamond"], tc.totalDiamond);
    // The cache has to agree with the record after the reload, not just right after the change.
    EXPECT_EQ(c.data().coin, tc.coin);
    EXPECT_EQ(c.data().diamond, tc.diamond);
  }
}

TEST_F(ProfileTest, ChangesCloseTogetherAddUpAndReloadsNeverHideThem) {
  const auto id = seed("quick@x.io", {{"Coin", 100}});
  auto& c = signIn("quick@x.io");
  ASSERT_EQ(c.data().coin, 100);
  // Two changes in one frame, a third while their reloads are still on the way.
  c.login().AdjustCoin(-10);
  // Starts from the cached 90, not from the 100 the cloud may still hold; otherwise the first
  // change would be lost.
  c.login().AdjustCoin(-5);
  harness.frame();
  c.login().AdjustCoin(-7);
  // Checks every frame, not only the last: 100 - 10 - 5 - 7 = 78, and a reload answering with an
  // earlier 90 or 85 must not show even briefly.
  for (int i = 0; i < 30; ++i) {
    harness.frame();
    EXPECT_EQ(c.data().coin, 78) << "frame " << i;
  }
  EXPECT_EQ(record(id)["Coin"], 78);

  // The cache follows the cloud again afterwards: a change made elsewhere shows at the next reload.
  EmbeddedCloud other(backend);
  other.signIn("quick@x.io", kPassword, "", [](const auto&) {});
  other.poll();
  other.writeKey(id, "Coin", 500, [](const auto&) {});
  other.poll();
  // Nothing is waiting to be sent by now, so the reload may replace the cached 78 with the cloud's
  // 500.
  c.login().RefreshData();
  harness.run(0.2);
  EXPECT_EQ(c.data().coin, 500);
}

TEST_F(ProfileTest, UnlockAdditionsKeepListsUniqueAndWriteWhole) {
  // The released list holds every default already, so loading it writes nothing back.
  const auto id = seed("pets@x.io", {{"PetUnlockCharacters", {"PET01"}}, {"UnlockBuyPet", {"PET01", "PET02"}}});
  auto& c = signIn("pets@x.io", [](LoginManager& lm) {
    lm.defaultPets = {"PET01"};
    lm.defaultUnlockBuyPet = {"PET01", "PET02"};
  });
  // Drops the writes made during sign-in, so the counts below belong to AddNewPetChar alone.
  counting->writes.clear();
  // A code already owned leaves both lists as they are, yet each list is still written once.
  c.login().AddNewPetChar("PET01");
  harness.run(0.3);
  EXPECT_EQ(c.data().petUnlockChars, CodeList{"PET01"});
  EXPECT_EQ(c.data().unlockBuyPet, (CodeList{"PET01", "PET02"}));
  EXPECT_EQ(counting->count("PetUnlockCharacters"), 1);
  EXPECT_EQ(counting->count("UnlockBuyPet"), 1);

  // One call extends two lists, the owned pets and the buyable ones; PET03 goes to the end of
  // each.
  c.login().AddNewPetChar("PET03");
  // The record has no CodeRedeemed key yet, so the first code creates it as a list of one.
  c.login().AddNewCodeRedeem("WELCOME");
  harness.run(0.3);
  EXPECT_EQ(record(id)["PetUnlockCharacters"], json({"PET01", "PET03"}));
  EXPECT_EQ(record(id)["UnlockBuyPet"], json({"PET01", "PET02", "PET03"}));
  EXPECT_EQ(record(id)["CodeRedeemed"], json({"WELCOME"}));
  EXPECT_EQ(c.data().petUnlockChars, (CodeList{"PET01", "PET03"}));
}

TEST_F(ProfileTest, AWriteMadeWhileTheCloudIsDownLandsAfterItComesBack) {
  const auto id = seed("offline@x.io", {{"Coin", 100}, {"IngameCoin", 0}});
  auto& c = signIn("offline@x.io");
  addPlayerDataManager(*c.ctx);
  auto saving = [&] {
    auto* label = c.ui("SavingCanvas/Saving");
    return label && label->visible() && label->text == c.text(ui::TextKeys::kSAVING);
  };
  EXPECT_FALSE(saving());
  backend.setOffline(true);
  c.login().AdjustCoin(50);
  c.login().AdjustCoin(25);  // the same key again: it waits behind the first and takes its place
  // This path raises IngameCoin without its lifetime total, which is why three entries wait below
  // and not four.
  c.op("PlayerDataManager.AdjustIngameCoin", {"30"});
  harness.run(5);
  EXPECT_TRUE(c.logged("kept to send again"));
  EXPECT_TRUE(saving());
  // One entry a key, the newest value of each: Coin, its lifetime total, IngameCoin.
  EXPECT_EQ(c.data().sync().unacknowledged(), 3u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(c.ctx->homeDir()) / "profile_writes.json"));
  // A reload while the cloud is back but before the retry keeps the cached balances.
  backend.setOffline(false);
  // The cloud still answers 100 for Coin, but an unacknowledged write covers that key, so the
  // cached 100 + 50 + 25 = 175 stays.
  c.login().RefreshData();
  harness.run(0.1);
  EXPECT_EQ(c.data().coin, 175);
  // The generous limit leaves room for the pause before the queue is tried again.
  ASSERT_TRUE(harness.until([&] { return c.data().sync().unacknowledged() == 0; }, 90));
  harness.run(0.2);
  EXPECT_EQ(record(id)["Coin"], 175);
  EXPECT_EQ(record(id)["IngameCoin"], 30);
  EXPECT_FALSE(saving());
  // The queue file goes once the last entry is acknowledged, so a later start finds nothing to
  // replay.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(c.ctx->homeDir()) / "profile_writes.json"));
  c.login().RefreshData();
  harness.run(0.2);
  EXPECT_EQ(c.data().coin, 175);
}

TEST_F(ProfileTest, UnacknowledgedWritesOutliveARestartAndARefusedOneIsDropped) {
  const auto id = seed("restart@x.io", {{"Coin", 100}});
  {
    // The inner block ends the use of this reference together with the client, which stop() takes
    // away.
    auto& c = signIn("restart@x.io");
    backend.setOffline(true);
    c.login().AdjustCoin(40);
    // The cloud will refuse this one (a text where a number belongs) once it answers again.
    c.data().sync().write(id, "Diamond", "many", false);
    harness.run(1);
    EXPECT_EQ(c.data().sync().unacknowledged(), 3u);  // Coin, its lifetime total, Diamond
    harness.stop("p0");
  }
  backend.setOffline(false);
  // The same home, signed in again: the queue left on disk goes out once the account is signed in.
  auto& again = harness.add("p0", harness.fake(backend));
  // Read back from disk before any sign-in: the count is already 3 although nothing can be sent
  // yet.
  EXPECT_EQ(again.data().sync().unacknowledged(), 3u);
  harness.run(1);  // whatever the sign-in screen does by itself on a start
  // Signs in by hand only if the start has not done so itself, so the test holds either way.
  if (again.data().userID.empty()) again.login().CloudLogin("restart@x.io", kPassword, "Email");
  ASSERT_TRUE(harness.until([&] { return again.data().sync().unacknowledged() == 0; }, 30))
      << again.data().sync().unacknowledged() << " " << again.data().userID << " " << again.logText();
  harness.run(0.2);
  EXPECT_EQ(record(id)["Coin"], 140);
  EXPECT_FALSE(record(id).contains("Diamond") && record(id)["Diamond"] == "many");
  // A refused entry is logged and given up. If it were kept for another try, the wait for an empty
  // queue above could not end.
  EXPECT_TRUE(again.logged("profile write of Diamond refused"));
}

// The cloud credits a balance itself (a verified store receipt) while spending made earlier still waits on the
// device: the waiting write adds its own change to the credit instead of putting back the balance it saw.
TEST_F(ProfileTest, AQueuedBalanceWriteReplayedAfterACreditKeepsTheCredit) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "replayed at the next start" : "replayed by the same run");
    const std::string email = restart ? "credit2@x.io" : "credit1@x.io";
    // Worked out before signIn() adds the client, so it equals the name that helper is about to
    // use.
    const std::string name = "p" + std::to_string(harness.clients.size());
    const auto id = seed(email, {{"Diamond", 100}, {"Coin", 10}});
    // A pointer, because the restart branch replaces the client and a reference could not be moved
    // to the new one.
    auto* c = &signIn(email);
    backend.setOffline(true);
    c->login().AdjustDiamond(-30);
    c->login().AdjustDiamond(-20);  // waits behind the first; both changes must land
    harness.run(1);
    // Both changes share one entry: 100 - 30 - 20 = 50, read against a balance of 100.
    ASSERT_EQ(c->data().sync().unacknowledged(), 1u);
    if (restart) harness.stop(name);
    backend.storeUnchecked(id, "Diamond", 150);  // +50 credited by the cloud meanwhile
    backend.setOffline(false);
    if (restart) {
      c = &harness.add(name, harness.fake(backend));
      harness.run(1);
      if (c->data().userID.empty()) c->login().CloudLogin(email, kPassword, "Email");
    }
    ASSERT_TRUE(harness.until([&] { return c->data().sync().unacknowledged() == 0; }, 90)) << c->logText();
    harness.run(0.5);
    // The entry stands for a change of -50, so it lands as 150 - 50 = 100. Writing its plain value
    // would store 50 and wipe out the credit.
    EXPECT_EQ(record(id)["Diamond"], 100);
    EXPECT_EQ(c->data().diamond, 100) << "the cache reads what the change became";
    EXPECT_TRUE(c->logged("changed in the cloud since it was read"));
  }
}

TEST_F(ProfileTest, TwoClientsOfOneAccountSpendingAtOnceBothLand) {
  const auto id = seed("twice@x.io", {{"Coin", 100}, {"Diamond", 80}});
  auto& a = signIn("twice@x.io");
  auto& b = signIn("twice@x.io");
  // Both caches say 100 kesh and 80 goldbar; each spends from what it saw.
  a.login().AdjustCoin(-10);
  b.login().AdjustCoin(-25);
  // The last argument gives the balance the change was based on. 80 to 50 is -30 and 80 to 60 is
  // -20, so together they leave 80 - 30 - 20 = 30, whichever lands first.
  a.data().sync().writeMany(id, {{"Diamond", 50}, {"CodeRedeemed", {"SPRING"}}}, "purchase", {{"Diamond", 80}});
  b.data().sync().writeMany(id, {{"Diamond", 60}}, "purchase", {{"Diamond", 80}});
  harness.run(1);
  // 100 - 10 - 25 = 65; had the later write stored its own result, one spending would be gone.
  EXPECT_EQ(record(id)["Coin"], 65);
  EXPECT_EQ(record(id)["Diamond"], 30);
  EXPECT_EQ(record(id)["CodeRedeemed"], json({"SPRING"})) << "the other keys of the change land with it";
  a.login().RefreshData();
  b.login().RefreshData();
  harness.run(0.3);
  EXPECT_EQ(a.data().coin, 65);
  EXPECT_EQ(b.data().diamond, 30);
}

TEST_F(ProfileTest, PayoutRaisesKeshAndKupangWithoutLifetimeTotals) {
  const auto id = seed(
      "payout@x.io", {{"Coin", 10}, {"IngameCoin", 20}, {"TotalCollectedCoin", 30}, {"TotalCollectedIngameCoin", 40}});
  auto& c = signIn("payout@x.io");
  auto& writer = addPlayerDataManager(*c.ctx);
  // Added after the sign-in, the writer already carries the account id its writes are addressed
  // to.
  EXPECT_EQ(writer.userlogID, id);
  c.op("PlayerDataManager.AdjustCoin", {"120"});
  c.op("PlayerDataManager.AdjustIngameCoin", {"120"});
  harness.run(0.3);
  const auto r = record(id);
  EXPECT_EQ(r["Coin"], 130);
  EXPECT_EQ(r["IngameCoin"], 140);
  // LoginManager's AdjustCoin would have made this 150; the payout path leaves lifetime totals
  // alone.
  EXPECT_EQ(r["TotalCollectedCoin"], 30);
  EXPECT_EQ(r["TotalCollectedIngameCoin"], 40);
  EXPECT_EQ(c.data().coin, 130);
}

TEST_F(ProfileTest, AGuestAfterASignOutTouchesNoRecord) {
  const auto id = seed("former@x.io", {{"Coin", 100}, {"PetUnlockCharacters", {"PET01"}}});
  auto& c = signIn("former@x.io");
  const auto before = record(id);
  c.op("LoginManager.SignOutAccount");
  c.op("LoginManager.GuestLogin");
  // Cleared only after the sign-out and guest sign-in, so anything counted from here on comes from
  // the guest's calls.
  counting->writes.clear();
  const int reads = counting->reads;
  c.op("LoginManager.AdjustCoin", {"500"});
  c.op("LoginManager.AddNewPetChar", {"PET02"});
  c.op("LoginManager.UpdateUsernameDatabase", {"GHOST"});
  c.op("LoginManager.RefreshData");
  // The checks below are for things that must not happen, so late writes or reads get time to show
  // up first.
  harness.run(1.5);
  EXPECT_TRUE(counting->writes.empty());
  EXPECT_EQ(counting->reads, reads);
  EXPECT_EQ(record(id), before);
  // The guest's cache keeps what the guest sign-in filled in.
  EXPECT_EQ(c.data().coin, 0);
  EXPECT_EQ(c.data().petUnlockChars, c.login().defaultPets);
  EXPECT_EQ(c.data().currentQuickslotPolice, c.login().defaultPoliceQuickChat);
  // Guests take defaultEmote here, whereas a cloud record with unusable slots is given
  // defaultCurrentSlotRobberEmote.
  EXPECT_EQ(c.data().currentEmoteSlot, c.login().defaultEmote);
}

// Covers the edge below the first separator (999) and a negative number, whose sign is not counted
// as a digit when grouping by three.
TEST(FormatN0, ThousandsSeparators) {
  EXPECT_EQ(formatN0(0), "0");
  EXPECT_EQ(formatN0(999), "999");
  EXPECT_EQ(formatN0(12500), "12,500");
  EXPECT_EQ(formatN0(-1234567), "-1,234,567");
}

}  // namespace
}  // namespace kop::account::test
