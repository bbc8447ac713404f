// The declaration tables against the running client and the content. A name declared but registered by no
// component, registered but declared nowhere, registered with other argument types than declared, named by a
// layout but undeclared, or missing from a catalog or language table, fails here by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "account/account_operations.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_operations.h"
#include "avatar/money_bag.h"
#include "avatar/throwables.h"
#include "bots/bot_operations.h"
#include "client/net_view.h"
#include "comms/wheel/wheel_calls.h"
#include "comms/wheel/wheel_operations.h"
#include "economy/catalogs/catalogs.h"
#include "economy/loadouts/loadouts_operations.h"
#include "economy/money/money_operations.h"
#include "economy/rewards/rewards_operations.h"
#include "economy/selection/selection_operations.h"
#include "economy/shop/shop_operations.h"
#include "lobby/lobby_cluster.h"
#include "match/match_calls.h"
#include "match/match_operations.h"
#include "net/net_operations.h"
#include "settings/settings_operations.h"
#include "ui/localisation.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"
#include "world/world_calls.h"
#include "world/world_operations.h"

namespace kop::names {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// Every declaration table of the game library, by folder.
std::map<std::string, std::string> declaredCalls() {  // name -> signature
  std::map<std::string, std::string> out;
  for (std::span<const client::RemoteCallInfo> table : {std::span<const client::RemoteCallInfo>(avatar::calls::kAll),
                                                        std::span<const client::RemoteCallInfo>(match::calls::kAll),
                                                        std::span<const client::RemoteCallInfo>(comms::calls::kAll),
                                                        std::span<const client::RemoteCallInfo>(world::calls::kAll)})
    for (const auto& call : table) {
      EXPECT_TRUE(out.emplace(std::string(call.name), call.signature()).second) << call.name << " declared twice";
    }
  return out;
}

Names declaredOperations() {
  Names out;
  for (std::span<const engine::OperationName> table :
       {std::span<const engine::OperationName>(account::ops::kAll),
        std::span<const engine::OperationName>(net::ops::kAll),
        std::span<const engine::OperationName>(settings::ops::kAll),
        std::span<const engine::OperationName>(match::ops::kAll),
        std::span<const engine::OperationName>(avatar::ops::kOwn),
        std::span<const engine::OperationName>(money::ops::kAll),
        std::span<const engine::OperationName>(economy::ops::kRewardsAll),
        std::span<const engine::OperationName>(economy::ops::kShopAll),
        std::span<const engine::OperationName>(economy::ops::kLoadoutsAll),
        std::span<const engine::OperationName>(economy::ops::kSelectionAll),
        std::span<const engine::OperationName>(comms::ops::kWheelAll),
        std::span<const engine::OperationName>(bots::ops::kAll),
        std::span<const engine::OperationName>(avatar::ops::kAll),
        std::span<const engine::OperationName>(world::ops::kAll)})
    for (auto op : table) EXPECT_TRUE(out.emplace(op.text()).second) << op.text() << " declared twice";
  return out;
}

// Buttons of layouts whose controller is not built yet.
const Names kLayoutOperationsWithoutController = {};
// Buttons whose operation only the graphical front end registers (src/gfx/gfx_operations.h); a client
// without a window leaves them out.
const Names kGraphicalClientOperations = {"ScreenshotsTaker.TakeScreenshot"};

Names layoutClickOperations() {
  Names out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (node.is_object()) {
      for (auto it = node.begin(); it != node.end(); ++it) {
        if (it.key() == "onClick")
          out.insert(it->is_string() ? it->get<std::string>() : it->value("op", std::string()));
        else
          walk(*it);
      }
    } else if (node.is_array()) {
      for (const auto& child : node) walk(child);
    }
  };
  for (const auto& file : fs::directory_iterator(fs::path(KOP_CONTENT_DIR) / "ui"))
    if (file.path().extension() == ".json") {
      std::ifstream in(file.path());
      walk(nlohmann::json::parse(in));
    }
  return out;
}

std::string missing(const Names& wanted, const Names& have) {
  std::string out;
  for (const auto& n : wanted)
    if (!have.contains(n)) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Three clients through the main menu into a room, on both sides, with the match and its money bags under way:
// every component that registers a call or an operation has existed by then.
class RegisteredNames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& a = cluster.add("ALICE");
    auto& b = cluster.add("BOB");
    auto& c = cluster.add("CAROL");
    ASSERT_TRUE(cluster.inLobby(a) && cluster.inLobby(b) && cluster.inLobby(c));
    note();
    const std::string code = cluster.create(a, 4);
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(cluster.join(b, code) && cluster.join(c, code));
    ASSERT_TRUE(cluster.take(a, true) && cluster.take(b, false) && cluster.take(c, false));
    note();
    cluster.run(1);  // every client's chosen side reaches the master
    ASSERT_TRUE(a.world().ops().invoke(match::ops::kGameManagerHostStartOrCancel));
    ASSERT_TRUE(cluster.until([&] { return !b.world().findComponents<avatar::MoneyBag>().empty(); }, 30));
    // The thrown items: each exists for a moment only, so one of each is put out here.
    for (const char* thrown :
         {avatar::kBananaResource, avatar::kCauliflowerResource, avatar::kFlashbangResource, avatar::kCatStunResource})
      a.instantiate(thrown, {0, 0, 0});
    cluster.run(0.1);
    note();
  }
  // What every client registers now.
  void note() {
    for (auto& c : cluster.clients) {
      for (const auto& name : c->world().ops().names()) operations.insert(name);
      for (auto* view : c->world().findComponents<client::NetView>(true))
        for (const auto& call : view->registeredCalls()) calls[call.name].insert(call.signature);
    }
  }

  lobby::test::LobbyCluster cluster;
  Names operations;
  std::map<std::string, std::set<std::string>> calls;  // name -> the signatures registered under it
};

TEST_F(RegisteredNames, EveryRemoteCallIsDeclaredOnceAndRegisteredWithTheDeclaredArguments) {
  const auto declared = declaredCalls();
  for (const auto& [name, signature] : declared) {
    ASSERT_TRUE(calls.contains(name)) << name << " is declared but no component registers it";
    EXPECT_EQ(calls[name], std::set<std::string>{signature}) << name;
  }
  for (const auto& [name, signatures] : calls) EXPECT_TRUE(declared.contains(name)) << name << " is not declared";
}

TEST_F(RegisteredNames, EveryOperationIsDeclaredAndRegisteredAndEveryButtonNamesOne) {
  const auto declared = declaredOperations();
  EXPECT_EQ(missing(declared, operations), "") << "declared, registered by no component";
  EXPECT_EQ(missing(operations, declared), "") << "registered, declared nowhere";

  const auto clicks = layoutClickOperations();
  ASSERT_FALSE(clicks.empty());
  Names expected = declared;
  expected.insert(kLayoutOperationsWithoutController.begin(), kLayoutOperationsWithoutController.end());
  expected.insert(kGraphicalClientOperations.begin(), kGraphicalClientOperations.end());
  EXPECT_EQ(missing(clicks, expected), "") << "named by a layout button, declared nowhere";
  for (const auto& op : kLayoutOperationsWithoutController)
    EXPECT_FALSE(operations.contains(op)) << op << " has a controller now: declare it in its folder's table";
}

TEST(DeclaredNames, EverySoundIsInItsCatalog) {
  auto loaded = economy::loadCatalogs(KOP_CONTENT_DIR);
  ASSERT_TRUE(loaded.ok());
  for (auto s : ui::Sounds::kAllMusic)
    EXPECT_TRUE(loaded.catalogs->musicPlaylist.sounds.contains(s.text())) << s.text() << " is not in the playlist";
  for (auto s : ui::Sounds::kAllEffects)
    EXPECT_TRUE(loaded.catalogs->soundEffects.sounds.contains(s.text())) << s.text() << " is not an effect";
}

TEST(DeclaredNames, EveryTextKeyIsInEveryLanguageTable) {
  int tables = 0;
  for (const auto& file : fs::directory_iterator(fs::path(KOP_CONTENT_DIR) / "text")) {
    if (file.path().extension() != ".json") continue;
    ++tables;
    auto table = ui::TextTable::loadFile(file.path());
    ASSERT_TRUE(table.table) << table.error;
    for (auto key : ui::TextKeys::kAll)
      EXPECT_NE(table.table->find(key.text()), nullptr) << key.text() << " is missing from " << file.path();
  }
  EXPECT_GE(tables, 2);
}

}  // namespace
}  // namespace kop::names
