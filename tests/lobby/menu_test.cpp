// The main menu: room size and map pickers, creating and joining rooms, the paste button, the feedback link,
// leave-reason notices and the live room list.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "account/user_data_manager.h"
#include "engine/preferences.h"
#include "lobby_cluster.h"
#include "net/rooms_manager.h"
#include "support/recording_os.h"
#include "ui/preference_keys.h"

namespace kop::lobby {
namespace {

using test::LobbyCluster;

class MenuTest : public ::testing::Test {
 protected:
  // The menu is fetched only once the client has reached the lobby. Both pointers refer to objects
  // held through the cluster, so they must not be used after it. A fatal failure here makes gtest
  // skip the test body.
  void SetUp() override {
    a = &cluster.add("ALICE");
    ASSERT_TRUE(cluster.inLobby(*a));
    menu = LobbyCluster::menu(*a);
  }
  engine::UiNode* node(const std::string& rel) { return LobbyCluster::menuNode(*a, rel); }
  LobbyCluster cluster;
  client::ClientContext* a = nullptr;
  net::MenuManager* menu = nullptr;
};

TEST_F(MenuTest, SizeButtonsStepFromEightAndStopAtTwoAndTen) {
  EXPECT_EQ(menu->curPlayer, 8);
  menu->SetPlayerAmount(true);
  EXPECT_EQ(node("HostPage/SizeInput")->inputText(), "9");
  // Setting the field directly does not go through the button, so the 7 expected next must be
  // written by the step itself.
  menu->curPlayer = 8;
  menu->SetPlayerAmount(false);
  EXPECT_EQ(node("HostPage/SizeInput")->inputText(), "7");

  // From 7, three presses reach 10 and the other nine must change nothing. On the way down eight
  // presses reach 2 and four are surplus.
  for (int i = 0; i < 12; ++i) menu->SetPlayerAmount(true);
  EXPECT_EQ(menu->curPlayer, 10);
  EXPECT_FALSE(node("HostPage/ButtonSizeUp")->interactable());
  for (int i = 0; i < 12; ++i) menu->SetPlayerAmount(false);
  EXPECT_EQ(menu->curPlayer, 2);
  EXPECT_FALSE(node("HostPage/ButtonSizeDown")->interactable());
  // Leaving a limit must unlock the opposite button again; otherwise the size could not be raised
  // once it had reached ten.
  EXPECT_TRUE(node("HostPage/ButtonSizeUp")->interactable());
}

TEST_F(MenuTest, MapPickerWalksTheListAndLocksItsEnds) {
  // With a single map the first entry would also be the last, and the up button could not start
  // out enabled.
  ASSERT_GE(menu->mapInfoSO.size(), 2u);
  const int last = static_cast<int>(menu->mapInfoSO.size()) - 1;
  EXPECT_TRUE(node("HostPage/ButtonMapUp")->interactable());
  // Makes last + 2 presses from index 0, two more than needed. With two maps that is three
  // presses, and the index must still stop at 1.
  for (int i = 0; i <= last + 1; ++i) menu->SetMap(true);
  EXPECT_EQ(menu->mapIndex, last);
  EXPECT_FALSE(node("HostPage/ButtonMapUp")->interactable());
  EXPECT_EQ(node("HostPage/MapInput")->inputText(), menu->mapInfoSO[last].name);
  for (int i = 0; i <= last + 1; ++i) menu->SetMap(false);
  EXPECT_EQ(menu->mapIndex, 0);
  EXPECT_FALSE(node("HostPage/ButtonMapDown")->interactable());
  EXPECT_TRUE(node("HostPage/ButtonMapUp")->interactable());
}

TEST_F(MenuTest, CreateNeedsANameThenPublishesTheRoomProperties) {
  menu->CreateRoom();
  EXPECT_TRUE(LobbyCluster::noticed(*a, "Please give your room a name."));
  EXPECT_FALSE(a->net().inRoom());

  menu->SetMap(true);
  // The toggle is changed without raising its event, so creating the room has to read the toggle's
  // present state to make the room private.
  node("HostPage/TogglePrivate")->setIsOnWithoutNotify(true);
  node("HostPage/RoomNameInput")->setInputText("Friday");
  menu->CreateRoom();
  // Checked before any frame runs: the button is locked within the call itself, which keeps a
  // second press from creating another room.
  EXPECT_FALSE(node("HostPage/ButtonCreate")->interactable());
  EXPECT_EQ(node("HostPage/ButtonCreate")->text, "Creating...");
  ASSERT_TRUE(cluster.inMap(*a));
  const auto* room = a->net().currentRoom();
  // The room's own name is the five-symbol code that players type to join. The name entered by the
  // host travels separately as a property.
  EXPECT_TRUE(std::regex_match(room->name, std::regex("[A-Z0-9]{5}")));
  EXPECT_FALSE(room->isVisible);
  EXPECT_EQ(room->maxPlayers, 8);
  const auto& map = menu ? LobbyCluster::gm(*a) : nullptr;
  ASSERT_NE(map, nullptr);
  const auto& p = room->properties;
  EXPECT_EQ(std::get<std::string>(p.at("roomDisplayName")), "Friday");
  EXPECT_EQ(std::get<std::string>(p.at("rName")), "ALICE");
  EXPECT_EQ(std::get<std::string>(p.at("ver")), a->settings().version);
  EXPECT_EQ(std::get<bool>(p.at("manualAssign")), false);
  EXPECT_EQ(std::get<std::string>(p.at("mapScene")), a->sceneName());
  // These are the properties shown to clients outside the room, compared in order. The list rows
  // take their map name and version check from them, while the scene and the assignment flag stay
  // inside the room.
  EXPECT_EQ(room->lobbyKeys, (std::vector<std::string>{"roomDisplayName", "rName", "ver", "mapSceneName"}));
}

// Spaces around what the player typed are no part of it; spaces alone are nothing typed.
TEST_F(MenuTest, NameRoomNameAndCodeOfSpacesOnlyCountAsEmptyAndAreTrimmed) {
  node("NameForm")->setVisible(true);
  node("NameForm/NameInput")->setInputText("     ");
  // Button states are refreshed by the frame, so each change of input needs one before the button
  // is checked.
  cluster.frame();
  EXPECT_FALSE(node("NameForm/NameButton")->interactable());
  // Called although the button is locked: the method has to refuse a blank name by itself, leaving
  // the form open and the nickname unchanged.
  menu->SetUsername();
  EXPECT_TRUE(node("NameForm")->visible());
  EXPECT_NE(a->nickname(), "     ");
  // Six characters are typed but two remain after trimming, below the minimum of three.
  node("NameForm/NameInput")->setInputText("  bo  ");
  cluster.frame();
  EXPECT_FALSE(node("NameForm/NameButton")->interactable()) << "two letters and spaces are not three letters";
  node("NameForm/NameInput")->setInputText("  bob  ");
  cluster.frame();
  EXPECT_TRUE(node("NameForm/NameButton")->interactable());
  menu->SetUsername();
  EXPECT_EQ(a->nickname(), "BOB");
  EXPECT_EQ(node("HostPage/RoomNameInput")->inputText(), "BOB Room");

  node("FindRoomPage/CodeInput")->setInputText("   ");
  cluster.frame();
  EXPECT_FALSE(node("FindRoomPage/ButtonProceed")->interactable());

  node("HostPage/RoomNameInput")->setInputText("    ");
  menu->CreateRoom();
  EXPECT_TRUE(LobbyCluster::noticed(*a, "Please give your room a name."));
  EXPECT_FALSE(a->net().inRoom());
  node("HostPage/RoomNameInput")->setInputText("  Friday  ");
  menu->CreateRoom();
  ASSERT_TRUE(cluster.inMap(*a));
  EXPECT_EQ(std::get<std::string>(a->net().currentRoom()->properties.at("roomDisplayName")), "Friday");
}

TEST_F(MenuTest, RoomCodesUseTheThirtySixSymbols) {
  // Letters come first and digits after them: 0 gives A, 25 gives Z, 26 gives 0, 35 gives 9 and 7
  // gives H. The array has five entries, so the generator may draw just once per symbol.
  int draws[] = {0, 25, 26, 35, 7};
  int i = 0;
  EXPECT_EQ(net::makeRoomCode([&](int, int) { return draws[i++]; }), "AZ09H");
  for (int n = 0; n < 50; ++n) EXPECT_TRUE(std::regex_match(menu->GetRandomMatchID(), std::regex("[A-Z0-9]{5}")));
}

TEST(MenuOpening, PiggyBankIconFollowsTheSavedKupang) {
  struct Case {
    int kupang;
    bool asleep;
    bool badge;  // the layout's badge starts hidden; from 1 to 99 it is left so
  };
  // The values sit on the limits: zero and below show the sleeping tint, 1 to 99 the plain icon,
  // and the badge appears from 100.
  for (const auto& c : {Case{0, true, false}, Case{-5, true, false}, Case{1, false, false}, Case{99, false, false},
                        Case{100, false, true}}) {
    SCOPED_TRACE(c.kupang);
    LobbyCluster cluster;
    // The balance is set while the client is being added, so that it is there when the menu opens
    // and chooses the icon.
    auto& a = cluster.add("ALICE", [&](client::ClientContext& ctx) { account::userData(ctx).ingameCoin = c.kupang; });
    ASSERT_TRUE(cluster.inLobby(a));
    auto* icon = LobbyCluster::menuNode(a, "MainGroup/ButtonChikyBank");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->sprite, net::kPiggyBankSprite);
    EXPECT_EQ(icon->color, c.asleep ? net::kPiggyAsleepTint : engine::Color::white());
    EXPECT_EQ(icon->findChild("Badge")->visible(), c.badge);
  }
}

// Every client of a deployment starts from the same seed; their room codes must still differ, or the second
// player to create a room would find the code taken.
// However the application ends (the window closed, the process told to stop), from the menu or from a map
// scene, the next start is the first main menu of a run again.
TEST(ApplicationQuit, EveryWayOutDeletesTheSessionFromTheSavedPreferences) {
  for (const bool inMap : {false, true}) {
    SCOPED_TRACE(inMap ? "from a map scene" : "from the main menu");
    LobbyCluster cluster;
    auto& c = cluster.add("ALICE");
    ASSERT_TRUE(cluster.inLobby(c));
    EXPECT_EQ(c.world().prefs().getString(ui::prefs::kSession), "True");
    if (inMap) {
      ASSERT_FALSE(cluster.create(c, 4).empty());
    }
    // Copied as a value because the client that owns the preferences is destroyed before the file
    // is opened again.
    const std::filesystem::path file = c.world().prefs().file();
    ASSERT_FALSE(file.empty());
    // Writes the session key to disk first. Without this, its absence later could just mean that
    // it had never been saved.
    ASSERT_TRUE(c.world().prefs().save().ok);
    // Removing the client's entry destroys it, as the end of the process would, without the menu's
    // own quit path. The reference c must not be used after this.
    std::erase_if(cluster.clients, [&](const auto& p) { return p.get() == &c; });  // no MenuManager.Quit
    // Opens the file afresh, so the checks see what is on disk and not values kept in memory.
    engine::Preferences saved(file);
    EXPECT_FALSE(saved.hasKey(ui::prefs::kSession));
    EXPECT_TRUE(saved.hasKey(ui::prefs::kPortraitID));  // the rest of the store is kept
  }
}

TEST(MenuCodes, ClientsWithTheSameSeedDrawDifferentRoomCodes) {
  LobbyCluster first, second;  // each holds one client with the same seed
  auto& a = first.add("ALICE");
  auto& b = second.add("BOB");
  ASSERT_TRUE(first.inLobby(a));
  ASSERT_TRUE(second.inLobby(b));
  // Five symbols out of 36 give 60,466,176 codes, so two independent draws are very unlikely to
  // match by chance.
  EXPECT_NE(LobbyCluster::menu(a)->GetRandomMatchID(), LobbyCluster::menu(b)->GetRandomMatchID());
}

TEST_F(MenuTest, LowerCaseCodeJoinsTheRoomAndEmptyCodeDoesNothing) {
  auto& b = cluster.add("BOB");
  const std::string code = cluster.create(*a, 4);
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(cluster.inLobby(b));
  LobbyCluster::menu(b)->JoinCustomRoom();  // empty input: logged only
  cluster.run(0.2);
  EXPECT_FALSE(b.net().inRoom());
  std::string lower = code;
  // The cast to unsigned char is required because std::tolower is undefined for negative values
  // other than EOF. Digits pass through unchanged.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(cluster.join(b, lower));
  // Compared with the code as created, which shows that the lower-case input led to the same room
  // and not to a new one.
  EXPECT_EQ(b.net().currentRoom()->name, code);
}

TEST_F(MenuTest, JoinFailureShowsTheServiceText) {
  node("FindRoomPage/CodeInput")->setInputText("ZZZZZ");
  menu->JoinCustomRoom();
  // The refusal comes back from the service after a delay, so the notice is polled for. The client
  // must still be in the lobby afterwards, ready for another try.
  ASSERT_TRUE(cluster.until([&] { return LobbyCluster::noticed(*a, "Game does not exist"); }, 2));
  EXPECT_TRUE(a->net().inLobby());
}

TEST_F(MenuTest, FiveCharacterClipboardOffersThePasteButtonOnFocus) {
  node("MainGroup")->setVisible(false);
  node("FindRoomPage")->setVisible(true);
  // Four characters are one short of a room code, so gaining the focus must not offer the button.
  a->os().setText("AB12");
  a->onApplicationFocus(true);
  EXPECT_FALSE(node("FindRoomPage/ButtonPaste")->visible());
  a->os().setText("xy7q9");
  a->onApplicationFocus(false);
  EXPECT_FALSE(node("FindRoomPage/ButtonPaste")->visible()) << "losing the focus offers nothing";
  a->onApplicationFocus(true);
  EXPECT_TRUE(node("FindRoomPage/ButtonPaste")->visible());
  // Pasting copies the text as it is, lower case included, then empties the clipboard and hides
  // the button, so the same code is not offered twice.
  menu->PasteCode();
  EXPECT_EQ(node("FindRoomPage/CodeInput")->inputText(), "xy7q9");
  EXPECT_EQ(a->os().text(), "");
  EXPECT_FALSE(node("FindRoomPage/ButtonPaste")->visible());
  cluster.frame();
  EXPECT_TRUE(node("FindRoomPage/ButtonProceed")->interactable());
}

TEST_F(MenuTest, FeedbackLinkOpensTheBrowserOnlyWhenSet) {
  // Casting to a reference throws if the client runs on another kind of OS object, so the test
  // stops here instead of going on with a null pointer.
  auto& os = dynamic_cast<kop::test::RecordingOs&>(a->os());
  // The link is emptied explicitly so that the first half does not depend on what the menu was set
  // up with.
  menu->urlFeedback.clear();
  menu->OpenFeedback();
  EXPECT_TRUE(LobbyCluster::noticed(*a, "Link not available."));
  EXPECT_TRUE(os.openedUrls.empty());
  menu->urlFeedback = "https://example.org/feedback";
  menu->OpenFeedback();
  EXPECT_TRUE(LobbyCluster::noticed(*a, "Please wait..."));
  EXPECT_EQ(os.openedUrls, (std::vector<std::string>{"https://example.org/feedback"}));
}

TEST_F(MenuTest, NameFormUpperCasesAndPrefillsTheRoomName) {
  node("NameForm")->setVisible(true);
  node("NameForm/NameInput")->setInputText("al");
  cluster.frame();
  EXPECT_FALSE(node("NameForm/NameButton")->interactable());
  node("NameForm/NameInput")->setInputText("alice2");
  cluster.frame();
  EXPECT_TRUE(node("NameForm/NameButton")->interactable());
  menu->SetUsername();
  EXPECT_EQ(a->world().prefs().getString(ui::prefs::kUsername), "ALICE2");
  EXPECT_EQ(a->nickname(), "ALICE2");
  EXPECT_EQ(node("HostPage/RoomNameInput")->inputText(), "ALICE2 Room");
  EXPECT_FALSE(node("NameForm")->visible());
}

// What a row shows for each kind of listed room.
TEST_F(MenuTest, RoomListRowsSayWhetherARoomCanBeJoined) {
  auto* rooms = a->world().findComponent<net::RoomsManager>();
  ASSERT_NE(rooms, nullptr);
  // Builds a listed room from the facts that decide whether it can be joined, with the three
  // properties a row reads.
  auto entry = [&](const char* name, int count, int max, bool open, std::string ver) {
    net::RoomListEntry e;
    e.name = name;
    e.playerCount = count;
    e.maxPlayers = max;
    e.isOpen = open;
    e.properties = {
        {"roomDisplayName", std::string(name) + " room"}, {"mapSceneName", std::string("Harbour")}, {"ver", ver}};
    return e;
  };
  const std::string v = a->settings().version;
  // Each refused room differs from the joinable one in a single deciding fact: FULL1 is open but
  // has 4 of 4, CLOS1 has a free place but is closed, and VERS1 is open with space but carries
  // another version.
  rooms->onRoomListUpdate({entry("OPEN1", 2, 4, true, v), entry("FULL1", 4, 4, true, v), entry("CLOS1", 3, 4, false, v),
                           entry("VERS1", 1, 4, true, "0.0.0-old")});
  struct Want {
    const char* code;
    bool join;
    const char* label;
    const char* players;
  };
  const Want want[] = {{"OPEN1", true, "Join", "2/4"},
                       {"FULL1", false, "<color=red>Full</color>", "4/4"},
                       {"CLOS1", false, "<color=red>Closed</color>", "3/4"},
                       {"VERS1", false, "<color=red>Different version</color>", "1/4"}};
  ASSERT_EQ(rooms->rows.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].code);
    const auto& row = rooms->rows[i];
    EXPECT_EQ(row.roomCode, want[i].code);
    EXPECT_EQ(row.joinEnabled, want[i].join);
    EXPECT_EQ(row.joinLabel, want[i].label);
    EXPECT_EQ(row.playerCount, want[i].players);
    // The row's data and its node on screen are checked separately, since a correct label could
    // still sit beside a button in the wrong state.
    auto* n = a->world().ui().find(row.nodePath);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->findChild("JoinButton")->interactable(), want[i].join);
    EXPECT_EQ(n->findChild("MapNameText")->text, "Harbour");
  }
  // An update replaces a room's row; a removed room loses it.
  auto gone = entry("OPEN1", 0, 0, true, v);
  gone.removed = true;
  // Sends only the changes. FULL1 loses its old row and gets a new one at the end, OPEN1
  // disappears, and the two rooms not mentioned keep their rows: 4 - 1 = 3.
  rooms->onRoomListUpdate({entry("FULL1", 3, 4, true, v), gone});
  ASSERT_EQ(rooms->rows.size(), 3u);
  EXPECT_EQ(rooms->rows.back().roomCode, "FULL1");
  EXPECT_TRUE(rooms->rows.back().joinEnabled);
  // The nodes on screen have to go together with the rows, or stale entries would stay in the
  // list.
  EXPECT_EQ(LobbyCluster::menuNode(*a, "FindRoomPage/RoomList/Content")->childCount(), 3u);
}

TEST_F(MenuTest, LiveListShowsARoomInAMatchAsClosedAndPrivateRoomsNever) {
  auto& host = cluster.add("HOST");
  auto& hidden = cluster.add("HIDE");
  // The private room is created before the public one, so it has had at least as long to turn up
  // in the list when the count of one is checked.
  ASSERT_FALSE(cluster.create(hidden, 4, true).empty());
  const std::string code = cluster.create(host, 4);
  ASSERT_FALSE(code.empty());
  auto* rooms = a->world().findComponent<net::RoomsManager>();
  ASSERT_TRUE(cluster.until([&] { return !rooms->rows.empty(); }, 3));
  EXPECT_EQ(rooms->rows.size(), 1u);
  EXPECT_EQ(rooms->rows[0].roomCode, code);
  host.net().setRoomOpen(false);
  // The emptiness test comes first because the rows can change between polls, and reading the
  // first row of an empty list would be undefined.
  ASSERT_TRUE(cluster.until(
      [&] { return !rooms->rows.empty() && rooms->rows[0].joinLabel == "<color=red>Closed</color>"; }, 3));
}

}  // namespace
}  // namespace kop::lobby
