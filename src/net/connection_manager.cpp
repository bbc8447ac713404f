/*
 * Keeps the client connected to a region of the network service and turns the service's callbacks
 * into status text, popups and scene loads. awake() claims the single registration, fills the
 * resource name tables, starts listening and installs the connector through which the context asks
 * for a connection. Every region choice ends in connect(), which picks an application id by index.
 * From there control comes back through the callbacks: the master server leads to a rejoin or the
 * lobby, a joined room to its map scene, and a disconnect to the next id or a delayed check.
 */
#include "net/connection_manager.h"

#include <spdlog/spdlog.h>
#include <array>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/resources.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/client_services.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::net {
namespace {

struct RegionEntry {
  std::string_view code;
  std::string_view label;
};
// Each label ends in a 0 because the server number is appended straight after it: " Korea 0" with
// serverIndex 1 reads " Korea 02".
constexpr std::array kRegions = {
    RegionEntry{"asia", " Asia 0"},
    RegionEntry{"kr", " Korea 0"},
    RegionEntry{"jp", " Japan 0"},
    RegionEntry{"us", " United States 0"},
    RegionEntry{"usw", " United States(West) 0"},
    RegionEntry{"eu", " Europe / UK 0"},
};

std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  // For a string of nothing but whitespace find_first_not_of returns npos, so this erases
  // everything and the second erase has nothing left to do.
  s.erase(0, s.find_first_not_of(ws));
  auto end = s.find_last_not_of(ws);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

}  // namespace

std::optional<std::string_view> regionLabel(std::string_view code) {
  for (const auto& r : kRegions)
    if (r.code == code) return r.label;
  return std::nullopt;
}

std::string connectRegionFor(std::string_view code) { return code == "usw" ? "us" : std::string(code); }

ConnectionManager::ConnectionManager(client::ClientContext& ctx, ConnectionManagerDef def)
    : appId(def.appId.empty() ? ctx.settings().appIds : def.appId),
      offlineCheckDelay(def.offlineCheckDelay),
      ctx_(ctx),
      characters_(def.characters.empty() ? client::kCharacterNames : def.characters),
      props_(def.props.empty() ? client::kPropNames : def.props),
      particles_(def.particles.empty() ? client::kParticleNames : def.particles) {}

// onDestroy() clears both flags when it has run, so nothing is undone twice.
ConnectionManager::~ConnectionManager() {
  if (listening_) ctx_.net().removeListener(this);
  if (registered_) {
    ctx_.controllers().unregisterInstance(this);
    ctx_.setConnector({});
  }
}

void ConnectionManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "ConnectionManager");
  // A duplicate leaves with both flags false, so its own destruction cannot remove the first
  // manager's registration or connector.
  if (!registered_) {
    ctx_.log().info("a second ConnectionManager removes itself");
    world().destroy(gameObject());
    return;
  }
  world().dontDestroyOnLoad(gameObject());

  // The service's resource lookup: every name of the three tables, once.
  auto& res = ctx_.resources();
  for (const auto& n : characters_) res.addTableName(client::ResourceTable::Character, n);
  for (const auto& n : props_) res.addTableName(client::ResourceTable::Prop, n);
  for (const auto& n : particles_) res.addTableName(client::ResourceTable::Particle, n);

  ctx_.net().addListener(this);
  listening_ = true;
  ctx_.setConnector([this] {
    // False means the client was already connected. True means only that an attempt was passed on;
    // connect() may still end without starting one.
    if (ctx_.net().isConnected()) return false;
    std::string region = ctx_.world().prefs().getString(ui::prefs::kSelectedRegion);
    // Without a stored region the best one is used, and if that is empty too,
    // ConnectToRegionCode() logs a warning and takes Asia.
    ConnectToRegionCode(region.empty() ? regionFromBestSummary() : region, serverIndex);
    return true;
  });

  if (appId.empty()) ctx_.log().error("no application ids configured; the client cannot connect");
  if (!ctx_.net().isConnected() && ctx_.autoConnect()) {
    ctx_.connect();
    startOfflineCheck();
  }
}

void ConnectionManager::onDestroy() {
  if (listening_) ctx_.net().removeListener(this);
  listening_ = false;
  if (registered_) {
    ctx_.controllers().unregisterInstance(this);
    ctx_.setConnector({});
    registered_ = false;
  }
}

std::string ConnectionManager::text(ui::TextKey key) const { return ctx_.text().text(key); }

void ConnectionManager::setStatus(std::string t) {
  statusText_ = std::move(t);
  statusHistory_.push_back(statusText_);
  // The history holds the latest 32 texts; the 33rd pushes out the oldest.
  if (statusHistory_.size() > 32) statusHistory_.erase(statusHistory_.begin());
  if (auto* label = ctx_.world().ui().find(kStatusLabelPath)) label->text = statusText_;
}

// Takes the text before the first semicolon, so "kr;35" would give "kr"; without a semicolon the
// whole text is used. For an empty summary the preference gets "asia", but bestRegion and the
// return value stay empty, and callers must handle that.
std::string ConnectionManager::regionFromBestSummary() {
  std::string summary = ctx_.net().bestRegionSummary();
  bestRegion = trim(summary.substr(0, summary.find(';')));
  ctx_.world().prefs().setString(ui::prefs::kBestRegionCode, bestRegion.empty() ? "asia" : bestRegion);
  return bestRegion;
}

// --- connecting -----------------------------------------------------------------------------------------------

void ConnectionManager::ConnectToAsia(int i) { connect("asia", i); }
void ConnectionManager::ConnectToKorea(int i) { connect("kr", i); }
void ConnectionManager::ConnectToJapan(int i) { connect("jp", i); }
void ConnectionManager::ConnectToUsa(int i) { connect("us", i); }
void ConnectionManager::ConnectToEurope(int i) { connect("eu", i); }

void ConnectionManager::ConnectToRegionCode(const std::string& code, int i) {
  if (code == "asia") return ConnectToAsia(i);
  if (code == "kr") return ConnectToKorea(i);
  if (code == "jp") return ConnectToJapan(i);
  // Both United States codes connect to "us", so that is also the code connect() stores as the
  // current and selected region.
  if (code == "us" || code == "usw") return ConnectToUsa(i);
  if (code == "eu") return ConnectToEurope(i);
  ctx_.log().warn("unknown region '{}'; connecting to Asia", code);
  ConnectToAsia(i);
}

void ConnectionManager::connect(const std::string& region, int index) {
  auto& net = ctx_.net();
  if (net.state() != ClientState::Disconnected) net.disconnect();
  const auto& s = ctx_.settings();
  NetworkSettings ns;
  ns.sendRate = s.sendRate;
  ns.serializationRate = s.streamRate;
  ns.keepAliveInBackgroundMs = s.keepAliveBackgroundMs;
  ns.automaticallySyncScene = true;
  net.applySettings(ns);
  net.setNickname(ctx_.nickname());
  // A new region always starts from the first id; the same region keeps the index it was given.
  const size_t idx = currentRegion != region ? 0 : static_cast<size_t>(std::max(0, index));
  // This check must come before the clamp below: with no ids, size() - 1 would wrap round to a
  // huge number and the access would be out of range.
  if (appId.empty()) {
    ctx_.log().error("cannot connect to {}: no application ids", region);
    return;
  }
  // An index past the end uses the last id: with two ids, index 5 picks the second.
  const std::string& id = appId[std::min(idx, appId.size() - 1)];
  if (!net.connect(id, region, s.version))
    ctx_.log().warn("connect to {} with {} was not started", region, id);
  else
    ctx_.log().info("connecting to region {} with {}", region, id);
  // Recorded even when the attempt was not started, so the next call for the same region uses the
  // index it is given instead of 0.
  currentRegion = region;
  ctx_.world().prefs().setString(ui::prefs::kSelectedRegion, region);
}

void ConnectionManager::startOfflineCheck() {
  invoke("OfflineCheck", offlineCheckDelay, [this] {
    // Acts only on a client that is fully disconnected; an attempt still under way has another
    // state and is left alone. The fallback is Asia whatever region was tried before, and
    // connect() then stores Asia as the selected region.
    if (!ctx_.net().isConnected() && ctx_.net().state() == ClientState::Disconnected) ConnectToAsia(serverIndex);
  });
}

// --- service callbacks ----------------------------------------------------------------------------------------

void ConnectionManager::onConnectedToMaster() {
  setStatus(text(ui::TextKeys::kCONNECTEDSERVER));
  auto& net = ctx_.net();
  // A client already in a room must not go on to the lobby.
  if (net.inRoom()) return;
  // Back from a lost connection while the room still holds the place: straight back into the match.
  if (net.canRejoin() && net.rejoinRoom()) return;
  net.joinLobby();
}

void ConnectionManager::onJoinedLobby() {
  // currentRegion is set by connect(). If it has no label, the best region's bare code is shown
  // instead, without a server number.
  if (auto label = regionLabel(currentRegion)) {
    setStatus(text(ui::TextKeys::kCONNECTEDTO) + std::string(*label) + std::to_string(serverIndex + 1));
  } else {
    regionFromBestSummary();
    setStatus(text(ui::TextKeys::kCONNECTEDTO) + " " + bestRegion);
  }
  hasJoinLobby = true;
  setGuestOnlineButton(true);
}

// A guest plays online only while the lobby is joined; signed-in accounts keep the button as it is.
void ConnectionManager::setGuestOnlineButton(bool usable) {
  // For guests the button follows hasJoinLobby: on when the lobby is joined, off on a disconnect.
  if (!lobbyProfile(ctx_).isGuest()) return;
  if (auto* online = ctx_.world().ui().find(kOnlineButtonPath)) online->setInteractable(usable);
}

void ConnectionManager::onJoinedRoom() {
  auto& net = ctx_.net();
  // Starts from the settings in force, so the send rates applied in connect() are kept and only
  // these two values are set again.
  NetworkSettings ns = net.settings();
  ns.automaticallySyncScene = true;
  ns.keepAliveInBackgroundMs = ctx_.settings().keepAliveBackgroundMs;
  net.applySettings(ns);
  const auto* room = net.currentRoom();
  if (!room) return;
  auto it = room->properties.find("mapScene");
  // A property that is missing, empty or not a string counts as no scene: the error is logged and
  // no scene is loaded, though the music stops either way.
  const std::string* scene = it == room->properties.end() ? nullptr : std::get_if<std::string>(&it->second);
  ctx_.log().info("joined room {} ({} players)", room->name, room->playerCount);
  if (!scene || scene->empty()) {
    ctx_.log().error("room {} names no map scene", room->name);
  } else {
    ctx_.loadScene(*scene);
  }
  ctx_.audio().StopMusic();
}

void ConnectionManager::onJoinRoomFailed(JoinError, const std::string& t) { notifications(ctx_).PopupNotification(t); }
void ConnectionManager::onJoinRandomFailed(JoinError, const std::string& t) {
  notifications(ctx_).PopupNotification(t);
}

void ConnectionManager::onDisconnected(DisconnectCause cause) {
  hasJoinLobby = false;
  setGuestOnlineButton(false);
  setStatus(text(ui::TextKeys::kDISCONNECTEDCAUSE) + " " + disconnectCauseName(cause));
  if (cause == DisconnectCause::ServerTimeout)
    notifications(ctx_).PopupNotification(text(ui::TextKeys::kSERVERTIMEOUT));
  if (cause == DisconnectCause::ClientTimeout)
    notifications(ctx_).PopupNotification(text(ui::TextKeys::kCLIENTTIMEOUT));
  // The server is full, so the next id of the same region is tried. With three ids and serverIndex
  // 0, 1 < 3 holds: the status names server 01 as full, the index becomes 1, and connect() takes
  // the second id. At index 2 the test 3 < 3 fails and the region is reported as full.
  if (cause == DisconnectCause::MaxCcuReached && regionLabel(currentRegion)) {
    if (serverIndex + 1 < static_cast<int>(appId.size())) {
      setStatus(text(ui::TextKeys::kSERVER) + " 0" + std::to_string(serverIndex + 1) + " " + text(ui::TextKeys::kFULL));
      ctx_.log().info("{}; trying the next application id", statusText_);
      // Raised between the two status texts, so the first names the full server and the second the
      // one tried next.
      ++serverIndex;
      setStatus(text(ui::TextKeys::kRECONNECTSERVER) + " 0" + std::to_string(serverIndex + 1));
      connect(currentRegion, serverIndex);
      startOfflineCheck();
      return;
    }
    setStatus("<color=red>" + text(ui::TextKeys::kSERVERFULL) + "</color>");
  }
  startOfflineCheck();
}

// Only writes the status line for the stored region, or for the best one when none is stored; it
// starts no connection.
void ConnectionManager::ReconnectServerAgain() {
  std::string region = ctx_.world().prefs().getString(ui::prefs::kSelectedRegion);
  if (region.empty()) region = regionFromBestSummary();
  auto label = regionLabel(region);
  if (!label) ctx_.log().warn("connection label for unknown region '{}'", region);
  setStatus(text(ui::TextKeys::kCONNECTEDTO) + std::string(label ? *label : " Unknown 0") +
            std::to_string(serverIndex + 1));
}

// --- name tables ----------------------------------------------------------------------------------------------

// The context's resource lookup holds the tables (registered in awake), so code that creates objects without
// reaching this keeper sees the same names.
std::string ConnectionManager::GetCharacterName(const std::string& name) const {
  return ctx_.resources().characterName(name);
}
std::string ConnectionManager::GetPropName(const std::string& name) const { return ctx_.resources().propName(name); }
std::string ConnectionManager::GetParticlesName(const std::string& name) const {
  return ctx_.resources().particlesName(name);
}

void ConnectionManager::describe(nlohmann::json& out) const {
  out["appId"] = appId;
  out["bestRegion"] = bestRegion;
  out["currentRegion"] = currentRegion;
  out["serverIndex"] = serverIndex;
  out["hasJoinLobby"] = hasJoinLobby;
  out["status"] = statusText_;
  out["statusHistory"] = statusHistory_;
}

ConnectionManager& ensureConnectionManager(client::ClientContext& ctx) {
  // An existing manager is returned as it is, so repeated calls do not create duplicates.
  if (auto* cm = ctx.controllers().get<ConnectionManager>()) return *cm;
  auto& obj = ctx.world().create("ConnectionManager");
  return obj.addComponent<ConnectionManager>(ctx);
}

void removeConnectionManager(client::ClientContext& ctx) {
  if (auto* cm = ctx.controllers().get<ConnectionManager>()) {
    cm->gameObject().world().destroy(cm->gameObject());
    // The connector holds a pointer to the manager, so it must not stay callable once the manager
    // is gone.
    ctx.setConnector({});
  }
}

}  // namespace kop::net
