#include "client/context.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "client/direct_connection.h"
#include "client/headless_os.h"
#include "client/net_objects.h"
#include "client/net_view.h"
#include "client/preferences_adapter.h"
#include "client/scene_director.h"
#include "economy/catalogs/catalogs.h"
#include "engine/world.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::client {
namespace {

// What the registry says each key holds, so a stored value of another type is mended once at start.
std::map<std::string, engine::PreferenceType, std::less<>> expectedPreferenceTypes() {
  std::map<std::string, engine::PreferenceType, std::less<>> out;
  for (const auto& k : ui::prefs::kAllPrefKeys)
    out.emplace(std::string(k.key), k.type == ui::prefs::PrefType::String ? engine::PreferenceType::String
                                    : k.type == ui::prefs::PrefType::Int  ? engine::PreferenceType::Int
                                                                          : engine::PreferenceType::Float);
  return out;
}

}  // namespace

namespace {

// Post-frame hook orders: receive first, then send; drawing (the graphical client) comes after.
constexpr int kNetworkReceiveOrder = 100;
constexpr int kStreamSendOrder = 200;
constexpr int kAudioOrder = 300;

}  // namespace

std::string defaultClientHome(const DeploymentSettings::EnvLookup& lookup) {
  auto env = lookup ? lookup : DeploymentSettings::processEnvironment();
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg + "/kopratu";
  if (auto home = env("HOME"); home && !home->empty()) return *home + "/.local/share/kopratu";
  return "kopratu-data";
}

ClientContext::ClientContext(ClientContextDef def) : headless_(def.headless), content_(std::move(def.content)) {
  auto env = def.environment ? def.environment : DeploymentSettings::processEnvironment();
  homeDir_ = def.homeDir.empty() ? defaultClientHome(env) : def.homeDir;
  contentDir_ = def.contentDir.empty() ? std::string(KOP_DEFAULT_CONTENT_DIR) : def.contentDir;
  std::error_code ec;
  std::filesystem::create_directories(homeDir_, ec);

  std::string logName = !def.logName.empty() ? def.logName : !def.nickname.empty() ? def.nickname : "client";
  log_ = std::make_shared<spdlog::logger>(logName, std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  log_->set_level(spdlog::default_logger()->level());
  if (ec) log_->error("cannot create the home folder {}: {}", homeDir_, ec.message());

  std::string settingsFile = def.settingsFile.empty() ? contentDir_ + "/settings/client.json" : def.settingsFile;
  std::string settingsError;
  if (!settings_.load(settingsFile, env, &settingsError)) log_->error("deployment settings: {}", settingsError);
  if (def.serverOverride) settings_.setAllServers(*def.serverOverride);

  os_ = def.os ? std::move(def.os) : std::make_unique<HeadlessOs>();
  voice_ = def.voice ? std::move(def.voice) : std::make_unique<platform::NullVoiceService>();
  maps_ = std::move(def.maps);

  engine::WorldDef wd;
  wd.contentDir = contentDir_;
  wd.preferencesFile = std::filesystem::path(homeDir_) / "preferences.json";
  wd.seed = def.seed;
  wd.logger = log_;
  wd.name = logName;
  world_ = std::make_unique<engine::World>(std::move(wd));
  world_->prefs().normaliseTypes(expectedPreferenceTypes());

  nickname_ = def.nickname;
  if (nickname_.empty()) nickname_ = world_->prefs().getString(ui::prefs::kUsername);
  if (nickname_.empty()) nickname_ = "PLAYER";

  auto loaded = economy::loadCatalogs(contentDir_);
  if (loaded.ok()) {
    catalogs_ = loaded.catalogs;
  } else {
    for (const auto& e : loaded.errors) log_->error("catalogs: {}", e);
    catalogs_ = std::make_shared<const economy::Catalogs>();
  }

  ui::LocalisationDef ld;
  ld.textDir = std::filesystem::path(contentDir_) / "text";
  std::shared_ptr<spdlog::logger> textLog = log_;
  ld.log = [textLog](std::string_view line) { textLog->warn("{}", line); };
  text_ = std::make_unique<ui::Localisation>(ld);
  text_->setLanguage(world_->prefs().getString(ui::prefs::kLanguage));

  uiPrefs_ = std::make_unique<PreferencesAdapter>(world_->prefs(), *log_);
  audioOutput_ = def.audioOutput ? std::move(def.audioOutput) : std::make_unique<platform::NullAudioOutput>();
  engine::World* worldPtr = world_.get();
  audio_ = std::make_unique<ui::AudioManager>(
      ui::AudioManagerDef{catalogs_->soundEffects, catalogs_->musicPlaylist, *audioOutput_, *uiPrefs_,
                          [worldPtr](int lo, int hi) { return worldPtr->random().range(lo, hi); }, ld.log});

  region_ = selectedRegion(*this);
  net_ = def.network ? std::move(def.network) : makeRegionNetwork(settings_, region_);
  siblingNetwork_ = std::move(def.siblingNetwork);
  net_->setNickname(nickname_);
  if (def.makeVoice) voice_ = def.makeVoice(*this);

  objects_ = std::make_unique<NetworkedObjects>(*this);
  scenes_ = std::make_unique<SceneDirector>(*this);
  net_->addListener(objects_.get());
  net_->addListener(scenes_.get());
  world_->scenes().onLoaded.add([this](const std::string&) { objects_->prune(); });

  world_->addPostFrameHook(kNetworkReceiveOrder, [this](engine::World&) { pumpNetwork(); });
  world_->addPostFrameHook(kStreamSendOrder, [this](engine::World&) { sendStreamsAtRate(); });
  world_->addPostFrameHook(kAudioOrder, [this](engine::World&) { audio_->update(lastDt_); });

  if (content_.registerContent) content_.registerContent(*this);
  connectOnStart_ = def.connectOnStart;
}

ClientContext::~ClientContext() {
  if (net_) {
    net_->removeListener(scenes_.get());
    net_->removeListener(objects_.get());
    if (net_->isConnected()) net_->disconnect();
  }
  // Quitting, however it happens (the menu's button, the window closing, a map scene's exit, the end of a
  // headless run), ends this run of the application: the next start shows the first main menu again.
  if (world_ && world_->prefs().hasKey(ui::prefs::kSession)) world_->prefs().deleteKey(ui::prefs::kSession);
  // The world goes first: its components may still reach the context, and the world through it, while being
  // destroyed, so they are destroyed while the context still holds the world.
  if (world_) world_->destroyEverything();
  world_.reset();
  voice_.reset();  // it listens to the room connection
  audio_.reset();
}

// The first scene brings the connection keeper, which connects (unless told not to).
void ClientContext::start() { scenes_->load(kMenuScene); }

bool ClientContext::connect() { return connector_ ? connector_() : false; }

void ClientContext::frame(float dt) {
  lastDt_ = dt;
  now_ += dt;
  world_->frame(dt);
  voice_->service(now_);
}

void ClientContext::pumpNetwork() { net_->service(now_); }

void ClientContext::sendStreamsAtRate() {
  // In a room the intervals follow the server's clock: every player's states then reach the server close
  // together and share its per-tick batches, which saves each receiver datagrams. Small backward steps of the
  // clock estimate (a new ping) do not send twice.
  if (net_->inRoom()) {
    auto slot = int64_t(std::floor(net_->serverTime() * std::max(1, settings_.streamRate)));
    if (slot <= lastStreamSlot_ && slot >= lastStreamSlot_ - 2) return;
    lastStreamSlot_ = slot;
    objects_->sendStreams();
    return;
  }
  // One send per stream interval at most; a long frame does not send a burst of stale states.
  double interval = 1.0 / std::max(1, settings_.streamRate);
  streamAccumulator_ += lastDt_;
  if (streamAccumulator_ < interval) return;
  streamAccumulator_ = std::fmod(streamAccumulator_, interval);
  objects_->sendStreams();
}

engine::World& ClientContext::world() { return *world_; }
net::Network& ClientContext::net() { return *net_; }
std::unique_ptr<net::Network> ClientContext::makeSiblingNetwork() {
  return siblingNetwork_ ? siblingNetwork_() : makeRegionNetwork(settings_, net_->region());
}
ui::Localisation& ClientContext::text() { return *text_; }
ui::AudioManager& ClientContext::audio() { return *audio_; }
ui::IPreferences& ClientContext::uiPrefs() { return *uiPrefs_; }

void ClientContext::setNickname(const std::string& nickname) {
  nickname_ = nickname;
  net_->setNickname(nickname);
}

engine::ObjectHandle ClientContext::instantiate(const std::string& resource, Vec3 position, float rotation) {
  return objects_->instantiate(resource, position, rotation);
}
bool ClientContext::destroyNetworked(engine::ObjectHandle object) { return objects_->destroy(object); }
bool ClientContext::destroyPlayerObjects(int actor) { return objects_->destroyPlayerObjects(actor); }
NetView* ClientContext::view(int viewId) const { return objects_->view(viewId); }
std::vector<NetView*> ClientContext::networkedViews() const { return objects_->objectViews(); }
NetView& ClientContext::addSceneView(engine::GameObject& object, int viewId) {
  return objects_->addSceneView(object, viewId);
}

bool ClientContext::loadScene(const std::string& name) { return scenes_->load(name); }
const std::string& ClientContext::sceneName() const { return world_->scenes().active(); }

}  // namespace kop::client
