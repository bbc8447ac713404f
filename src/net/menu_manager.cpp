/*
 * Drives the main menu from start to finish: a small set of text helpers, fallback navigation
 * operations, and the controller behind the screen. Awake claims the controller slot, binds the
 * operations the buttons call, then fills the screen in a fixed order; update re-evaluates the
 * text-dependent buttons while the scene runs. The size and map steppers change `curPlayer` and
 * `mapIndex`, which room creation reads later. UI nodes are looked up by path at each use and may
 * be absent, so the code tests for null before touching one.
 */
#include "net/menu_manager.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/client_services.h"
#include "net/connection_manager.h"
#include "net/net_operations.h"
#include "net/notifications.h"
#include "net/rooms_manager.h"
#include "net/screen_loader.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::net {
namespace {

// Works byte by byte. The cast to unsigned char matters because `toupper` is undefined for the
// negative values a plain char can hold in UTF-8 text.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// UTF-8 characters, not bytes: the name form counts what the player typed.
size_t characters(const std::string& s) {
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so masking with 0xC0 leaves 0x80 for
  // them and they are skipped. "é" is the two bytes C3 A9 and counts once.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// What a player typed without the spaces around it: a name or code of spaces only is no name at all.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Without this exit a blank string would reach `substr` with `npos` as its start, which throws.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Accepts null so that callers can pass the result of a lookup straight in.
void setInteractable(engine::UiNode* n, bool on) {
  if (n) n->setInteractable(on);
}

// The navigation operations the layouts bind their buttons to. The graphical front end brings its own;
// a headless client gets these so that scripts can walk the same screens.
void addNavigationOps(engine::World& world) {
  auto& ops = world.ops();
  // Show stands for the whole set: when it is already registered, none of the three is added. This
  // also keeps a second menu in the same world from adding them again.
  if (ops.has(ops::kUIShow)) return;
  auto& ui = world.ui();
  // Stored by copy in the two operations below, because this local is gone by the time they run.
  // Paths are handled in order and the first unknown one stops the loop, so nodes named before it
  // have already changed.
  auto setAll = [&ui](const engine::OpArgs& args, bool visible) -> engine::Status {
    if (args.empty()) return engine::Status::failure("expects at least one node path");
    for (const auto& path : args) {
      auto* n = ui.find(path);
      if (!n) return engine::Status::failure("no UI node at " + path);
      n->setVisible(visible);
    }
    return engine::Status::success();
  };
  ops.add(ops::kUIShow, [setAll](const engine::OpArgs& a) { return setAll(a, true); });
  ops.add(ops::kUIHide, [setAll](const engine::OpArgs& a) { return setAll(a, false); });
  ops.add(ops::kUISwitch, [&ui](const engine::OpArgs& a) -> engine::Status {
    if (a.size() != 2) return engine::Status::failure("expects the path to hide and the path to show");
    auto* from = ui.find(a[0]);
    auto* to = ui.find(a[1]);
    // Both nodes are resolved before either changes, so a wrong path cannot hide the current page
    // without showing the next. If both are missing, the message names the first.
    if (!from || !to) return engine::Status::failure("no UI node at " + (from ? a[1] : a[0]));
    from->setVisible(false);
    to->setVisible(true);
    return engine::Status::success();
  });
}

}  // namespace

// The feedback link is read through the parameter `ctx`, not `ctx_`: members initialise in
// declaration order, and `ctx_` is declared after the public fields, so it is not bound yet at
// that point.
MenuManager::MenuManager(client::ClientContext& ctx, MenuManagerDef def)
    : minPlayer(def.minPlayer),
      maxPlayer(def.maxPlayer),
      curPlayer(def.maxPlayer - 2),
      mapInfoSO(std::move(def.maps)),
      urlFeedback(def.urlFeedback.empty() ? ctx.settings().value("urlFeedback") : def.urlFeedback),
      ctx_(ctx),
      reasonDeleteDelay_(def.reasonDeleteDelay) {
  if (mapInfoSO.empty())
    for (const auto& m : ctx.catalogs().maps.mapDetails) mapInfoSO.push_back(m);
}

// An instance whose registration was refused has `registered_` false and must not unregister
// anything here.
MenuManager::~MenuManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

// Takes a path below the main menu root, such as "HostPage/MapInput".
engine::UiNode* MenuManager::node(const std::string& relative) const {
  return ctx_.world().ui().find(std::string(kMainMenuPath) + "/" + relative);
}

std::string MenuManager::text(ui::TextKey key) const { return ctx_.text().text(key); }

void MenuManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "MenuManager");
  // A refused instance leaves before it binds an operation or alters the screen. Nothing may use
  // the component after `destroyComponent`, hence the immediate return.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  // Passed along with each registration below, since those callbacks capture `this`.
  const auto h = handle();
  ops.addSimple(
      ops::kMenuManagerSetUsername, [this] { SetUsername(); }, h);
  ops.addTyped<bool>(
      ops::kMenuManagerSetPlayerAmount, [this](bool inc) { SetPlayerAmount(inc); }, h);
  ops.addTyped<bool>(
      ops::kMenuManagerSetMap, [this](bool inc) { SetMap(inc); }, h);
  ops.addSimple(
      ops::kMenuManagerCreateRoom, [this] { CreateRoom(); }, h);
  // An optional code argument is typed into the code input first (scripts).
  ops.add(
      ops::kMenuManagerJoinCustomRoom,
      [this](const engine::OpArgs& a) {
        if (!a.empty())
          if (auto* in = node("FindRoomPage/CodeInput")) in->setInputText(a[0]);
        JoinCustomRoom();
        return engine::Status::success();
      },
      h);
  ops.addSimple(
      ops::kMenuManagerQuickJoin, [this] { QuickJoin(); }, h);
  ctx_.onApplicationFocus.add([this](bool focused) { OnApplicationFocus(focused); }, h);
  ops.addSimple(
      ops::kMenuManagerPasteCode, [this] { PasteCode(); }, h);
  ops.addSimple(
      ops::kMenuManagerOpenFeedback, [this] { OpenFeedback(); }, h);
  ops.addSimple(
      ops::kMenuManagerQuit, [this] { Quit(); }, h);
  addNavigationOps(world());

  // Opening the menu, in order.
  auto& os = ctx_.os();
  // Five characters left on the clipboard would otherwise be offered as a room code the next time
  // the application gains focus on the find-room page.
  if (!os.text().empty()) os.setText("");

  if (auto* v = node("VersionText")) v->text = "Ver. " + ctx_.settings().version;
  showPiggyBankIcon();
  curPlayer = maxPlayer - 2;
  showSizeAndMap();

  showLeaveReasons();

  // The index starts at 0, so with a single map there is nothing above it to step to.
  setInteractable(node("HostPage/ButtonMapUp"), mapInfoSO.size() > 1);

  auto& prefs = world().prefs();
  // `Quit` deletes the session key, so the next menu comes through here and drops any leave
  // reasons still stored. `showLeaveReasons` has to run earlier because it reads the same keys.
  if (!prefs.hasKey(ui::prefs::kSession)) {
    for (auto key : {ui::prefs::kIsBanned, ui::prefs::kHostLeaveRoom, ui::prefs::kAloneBug, ui::prefs::kIdleTooLong})
      if (prefs.hasKey(key)) prefs.deleteKey(key);
    prefs.setString(ui::prefs::kSession, ui::prefs::kTrueCapital);
  }

  auto& keeper = ensureConnectionManager(ctx_);
  keeper.ReconnectServerAgain();
  voiceChat(ctx_).leaveChannel();
  // The toggles mirror stored preferences, so they are set without notifying; otherwise showing
  // the saved value would count as a change by the player.
  if (auto* mute = node("ToggleMute")) mute->setIsOnWithoutNotify(prefs.getInt(ui::prefs::kMute) == 1);
  if (auto* vib = node("ToggleVibrate")) vib->setIsOnWithoutNotify(prefs.getInt(ui::prefs::kVibrate) == 1);
  if (auto* server = node("TopBar/ServerText")) {
    // The region's name in the player's language ("REGIONASIA"), its code when the table has none.
    const std::string code = !keeper.currentRegion.empty() ? keeper.currentRegion : keeper.bestRegion;
    const std::string key = "REGION" + upper(code);
    // With neither region known the code is empty, and the label stays blank unless the table has
    // a bare "REGION" entry.
    server->text = ctx_.text().has(key) ? ctx_.text().labelText(key) : code;
  }
  ctx_.audio().PlayMusic2(ui::Sounds::kMainTheme, true);

  showName(ctx_.nickname());
}

void MenuManager::showName(const std::string& name) {
  // The top bar and the player card both show who is playing.
  for (const char* path : {"TopBar/UsernameText", "PlayerCardGroup/PlayerCard/CardNameText"})
    if (auto* label = node(path)) label->text = name;
}

void MenuManager::start() {}

// The piggy bank sleeps while it holds no kupang; from 100 on its notice dot says there is something to claim.
// Between 1 and 99 the dot is left as it was.
void MenuManager::showPiggyBankIcon() {
  auto* icon = node("MainGroup/ButtonChikyBank");
  if (!icon) return;
  const std::int32_t kupang = lobbyProfile(ctx_).ingameCoin();
  icon->sprite = kPiggyBankSprite;
  icon->color = kupang <= 0 ? kPiggyAsleepTint : engine::Color::white();
  if (auto* badge = icon->findChild("Badge")) {
    if (kupang <= 0)
      badge->setVisible(false);
    else if (kupang >= 100)
      badge->setVisible(true);
  }
}

void MenuManager::showLeaveReasons() {
  struct Reason {
    ui::prefs::PrefKey key;
    ui::TextKey text;
    bool toFindRoom;
  };
  // Table order is the order of the notices when several reasons are stored. The last field
  // decides whether the player is moved on to the find-room page afterwards.
  const Reason reasons[] = {{ui::prefs::kIsBanned, ui::TextKeys::kKICKBYHOST, true},
                            {ui::prefs::kAloneBug, ui::TextKeys::kENCOUNTERBUG, false},
                            {ui::prefs::kIdleTooLong, ui::TextKeys::kIDLETOOLONG, true},
                            // A lone host whose public room timed out is told why it is back here.
                            {ui::prefs::kHostLeaveRoom, ui::TextKeys::kLONEHOSTLEFT, true}};
  auto& prefs = world().prefs();
  for (const auto& r : reasons) {
    // Only the exact yes value counts; any other stored text is treated as no reason.
    if (prefs.getString(r.key) != ui::prefs::kYes) continue;
    notifications(ctx_).PopupBoxNotification(text(ui::TextKeys::kSYSTEMTITLE), text(r.text));
    // Copied out because the delayed call below outlives this local table.
    const std::string key(r.key.key);
    const bool toFindRoom = r.toFindRoom;
    // The key is part of the call's name, giving each reason its own delayed call. The stored
    // reason is removed only when that call runs, 0.3 seconds later by default, and the page
    // switch happens at the same moment.
    invoke("LeaveReason" + key, reasonDeleteDelay_, [this, key, toFindRoom] {
      world().prefs().deleteKey(key);
      if (!toFindRoom) return;
      if (auto* main = node("MainGroup")) main->setVisible(false);
      if (auto* find = node("FindRoomPage")) find->setVisible(true);
    });
  }
}

void MenuManager::update() {
  // Length is measured on the trimmed text in characters: " Al " counts 2 and keeps the button
  // off, while "Zoë" counts 3 despite its four bytes.
  if (auto* in = node("NameForm/NameInput"))
    setInteractable(node("NameForm/NameButton"), characters(trimmed(in->inputText())) >= 3);
  auto* find = node("FindRoomPage");
  auto* main = node("MainGroup");
  // The two pages exclude each other, and the find-room page wins whichever operation made it
  // visible.
  if (find && main && find->visible() && main->visible()) main->setVisible(false);
  if (auto* code = node("FindRoomPage/CodeInput"))
    setInteractable(node("FindRoomPage/ButtonProceed"), !trimmed(code->inputText()).empty());
}

// --- nickname -------------------------------------------------------------------------------------------------

void MenuManager::SetOnLoadUsername(const std::string& userName) {
  // No stored name means the player has to choose one, so the form opens and the nickname is left
  // alone.
  if (userName.empty()) {
    if (auto* form = node("NameForm")) form->setVisible(true);
    return;
  }
  showName(userName);
  // Prefills the form silently. Unlike `SetUsername`, this path neither writes the preference nor
  // logs in to voice, as the name comes from outside the form.
  if (auto* in = node("NameForm/NameInput")) in->setInputTextWithoutNotify(userName);
  ctx_.setNickname(userName);
}

void MenuManager::SetUsername() {
  auto* in = node("NameForm/NameInput");
  if (!in || trimmed(in->inputText()).empty()) return;  // the form stays open
  // The upper-cased form is what goes to the preference, the labels, the nickname, voice and the
  // profile, so they all agree.
  const std::string name = upper(trimmed(in->inputText()));
  world().prefs().setString(ui::prefs::kUsername, name);
  showName(name);
  ctx_.setNickname(name);
  auto& voice = voiceChat(ctx_);
  // A voice session that is already logged in is left as it is, so a later rename does not log in
  // again.
  if (!voice.isLoggedIn()) voice.login(name);
  // Suggests a room name built from the new nickname; the player can still edit it before creating
  // the room.
  if (auto* room = node("HostPage/RoomNameInput"))
    room->setInputTextWithoutNotify(name + " " + text(ui::TextKeys::kROOM));
  auto& profile = lobbyProfile(ctx_);
  // Guest profiles are not given the name.
  if (!profile.isGuest()) profile.setUserName(name);
  if (auto* overlay = node("BlockingOverlay")) overlay->setVisible(false);
  if (auto* form = node("NameForm")) form->setVisible(false);
}

// --- room size and map ----------------------------------------------------------------------------------------

void MenuManager::SetPlayerAmount(bool inc) {
  // The step that reaches a limit also switches off its own button. With limits 2 and 10, going up
  // from 8 gives 9; from 9 the test 9 < 9 fails, so the size becomes 10 and Up goes off. Going
  // down, 3 fails 3 < 3 and becomes 2. Moving away from a limit turns the opposite button back on.
  if (inc) {
    if (curPlayer < maxPlayer - 1) {
      ++curPlayer;
      setInteractable(node("HostPage/ButtonSizeDown"), true);
    } else {
      curPlayer = maxPlayer;
      setInteractable(node("HostPage/ButtonSizeUp"), false);
    }
  } else {
    if (minPlayer + 1 < curPlayer) {
      --curPlayer;
      setInteractable(node("HostPage/ButtonSizeUp"), true);
    } else {
      curPlayer = minPlayer;
      setInteractable(node("HostPage/ButtonSizeDown"), false);
    }
  }
  showSizeAndMap();
}

void MenuManager::SetMap(bool inc) {
  const int last = static_cast<int>(mapInfoSO.size()) - 1;
  // An empty list gives -1, and there is no valid index to step to.
  if (last < 0) return;
  if (inc) {
    if (mapIndex < last) {
      // Steps first and tests for the end afterwards. With two maps, one press goes from 0 to 1,
      // enabling Down and disabling Up together.
      ++mapIndex;
      setInteractable(node("HostPage/ButtonMapDown"), true);
      if (mapIndex == last) setInteractable(node("HostPage/ButtonMapUp"), false);
    } else {
      mapIndex = last;
      setInteractable(node("HostPage/ButtonMapUp"), false);
    }
  } else {
    if (mapIndex <= 0) {
      mapIndex = 0;
      setInteractable(node("HostPage/ButtonMapDown"), false);
    } else {
      --mapIndex;
      setInteractable(node("HostPage/ButtonMapUp"), true);
      if (mapIndex == 0) setInteractable(node("HostPage/ButtonMapDown"), false);
    }
  }
  showSizeAndMap();
}

void MenuManager::showSizeAndMap() {
  // Written without notifying, since these fields only display `curPlayer` and `mapIndex`. With an
  // empty map list the map field keeps its text.
  if (auto* size = node("HostPage/SizeInput")) size->setInputTextWithoutNotify(std::to_string(curPlayer));
  if (auto* map = node("HostPage/MapInput"); map && mapIndex < static_cast<int>(mapInfoSO.size()))
    map->setInputTextWithoutNotify(mapInfoSO[mapIndex].name);
}

// --- rooms ----------------------------------------------------------------------------------------------------

std::string MenuManager::GetRandomMatchID() {
  // `makeRoomCode` asks for a half-open range but the distribution includes its upper bound, hence
  // `hi - 1`. A draw of 36 would otherwise produce ':' ('0' + 10) in a code.
  return makeRoomCode([this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(codeRandom_); });
}

void MenuManager::CreateRoom() {
  auto* nameIn = node("HostPage/RoomNameInput");
  const std::string displayName = nameIn ? trimmed(nameIn->inputText()) : std::string();
  if (displayName.empty()) {
    notifications(ctx_).PopupNotification(text(ui::TextKeys::kROOMNAMEEMPTY));
    return;
  }
  if (mapInfoSO.empty()) {
    ctx_.log().error("cannot create a room: the map list is empty");
    return;
  }
  // Depends on the empty check above: with no maps the upper bound would be -1, below the lower
  // one, which `std::clamp` does not allow.
  const auto& map = mapInfoSO[std::clamp(mapIndex, 0, static_cast<int>(mapInfoSO.size()) - 1)];
  const auto* priv = node("HostPage/TogglePrivate");
  const auto* manual = node("HostPage/ToggleManualAssign");
  RoomOptions o;
  o.maxPlayers = curPlayer;
  // A private room is only hidden; it stays open so that players holding the code can join. A
  // layout without the toggle creates a public room.
  o.isVisible = !(priv && priv->isOn());
  o.isOpen = true;
  o.properties = {{"roomDisplayName", displayName}, {"rName", ctx_.nickname()},
                  {"ver", ctx_.settings().version}, {"manualAssign", manual && manual->isOn()},
                  {"mapScene", map.mapScene},       {"mapSceneName", map.name}};
  // Names must match the property keys above exactly. `manualAssign` and `mapScene` are left out
  // of this list.
  o.lobbyKeys = {"roomDisplayName", "rName", "ver", "mapSceneName"};
  const std::string code = GetRandomMatchID();
  // On refusal the create button is still usable, so the player can try again.
  if (!ctx_.net().createRoom(code, o)) {
    ctx_.log().warn("room {} could not be requested in state {}", code, static_cast<int>(ctx_.net().state()));
    return;
  }
  ctx_.log().info("creating room {} ({} players, {})", code, curPlayer, map.mapScene);
  // Disabled only once the request has been accepted, so a second press cannot ask for another
  // room.
  if (auto* b = node("HostPage/ButtonCreate")) {
    b->setInteractable(false);
    b->text = text(ui::TextKeys::kCREATING);
  }
}

void MenuManager::JoinCustomRoom() {
  auto* in = node("FindRoomPage/CodeInput");
  if (!in || trimmed(in->inputText()).empty()) {
    ctx_.log().info("Room name not set!");
    return;
  }
  // Generated codes contain only capitals and digits, so " ab3k9 " has to become "AB3K9" to match.
  ctx_.net().joinRoom(upper(trimmed(in->inputText())));
}

void MenuManager::QuickJoin() { ctx_.net().joinRandomRoom(); }

// --- clipboard, feedback, quit --------------------------------------------------------------------------------

void MenuManager::OnApplicationFocus(bool focused) {
  auto* page = node("FindRoomPage");
  auto* paste = node("FindRoomPage/ButtonPaste");
  // The page must be visible together with its parents; its own flag alone could be true under a
  // hidden menu.
  if (!focused || !page || !page->visibleInHierarchy() || !paste) return;
  // Five is the length `makeRoomCode` produces. Only the length is tested, so "HELLO" is offered
  // as well.
  const bool fiveChars = characters(ctx_.os().text()) == 5;
  // `doneEnablePasteBtn` remembers that the button was offered, so visibility changes only when
  // the clipboard goes from fitting to not fitting or back.
  if (fiveChars && !doneEnablePasteBtn) {
    paste->setVisible(true);
    doneEnablePasteBtn = true;
  } else if (doneEnablePasteBtn && !fiveChars) {
    paste->setVisible(false);
    doneEnablePasteBtn = false;
  }
}

void MenuManager::PasteCode() {
  if (auto* in = node("FindRoomPage/CodeInput")) in->setInputText(ctx_.os().text());
  if (auto* paste = node("FindRoomPage/ButtonPaste")) paste->setVisible(false);
  // Reset along with hiding the button; if it stayed true, the next copied code would not bring
  // the button back.
  doneEnablePasteBtn = false;
  // Emptied after use so that the next focus does not offer the same code again.
  ctx_.os().setText("");
}

void MenuManager::OpenFeedback() {
  if (urlFeedback.empty()) {
    notifications(ctx_).PopupNotification(text(ui::TextKeys::kLINKNOTFOUND));
    return;
  }
  notifications(ctx_).PopupNotification(text(ui::TextKeys::kPLEASEWAIT));
  // A refused link is only logged; the player sees no further notice.
  if (!ctx_.os().openUrl(urlFeedback)) ctx_.log().warn("the system browser did not take {}", urlFeedback);
}

void MenuManager::Quit() {
  // Must come before the quit call: the missing key is what tells the next menu that a new session
  // begins.
  world().prefs().deleteKey(ui::prefs::kSession);
  quitRequested = true;
  ctx_.os().quit();
}

void MenuManager::describe(nlohmann::json& out) const {
  out["minPlayer"] = minPlayer;
  out["maxPlayer"] = maxPlayer;
  out["curPlayer"] = curPlayer;
  out["mapIndex"] = mapIndex;
  out["doneEnablePasteBtn"] = doneEnablePasteBtn;
  out["quitRequested"] = quitRequested;
}

// --- scene set-up ---------------------------------------------------------------------------------------------

void setUpMainMenuScene(client::ClientContext& ctx) {
  auto& world = ctx.world();
  ensureCanvas(world);
  // A layout failure is logged and set-up goes on; the menu's null checks let it run with nodes
  // missing.
  if (auto st = mergeScreen(world, "main_menu.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("main menu layout: {}", st.message);
  notifications(ctx);
  ensureConnectionManager(ctx);
  auto& obj = world.create("MenuManager");
  // Added after the layout is merged, since awake fills labels and buttons by path and would skip
  // nodes that do not exist yet.
  obj.addComponent<MenuManager>(ctx);
  obj.addComponent<RoomsManager>(ctx);
}

}  // namespace kop::net
