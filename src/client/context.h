#pragma once
// ClientContext: everything one player's client owns: the engine world (scene, scheduler, physics, input,
// UI, preferences, random), the room connection, catalogs, texts, audio, deployment settings, the single
// controllers, the resource templates and the networked objects. Several contexts live in one process
// (tests, the headless runner); nothing here is static.
//
//   ClientContextDef def;
//   def.homeDir = "/tmp/alice";
//   def.network = hub.connectClient();      // or leave empty: a room client to the region's server
//   def.content = gameContent();            // the whole game (client/compose/game_content.h)
//   ClientContext ctx(std::move(def));
//   ctx.start();                            // loads "MainMenu" and connects
//   while (running) ctx.frame(dt);          // engine frame, network receive, stream send
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/content_hooks.h"
#include "client/controllers.h"
#include "client/deployment_settings.h"
#include "client/resources.h"
#include "core/vec.h"
#include "engine/handle.h"
#include "engine/signal.h"
#include "engine/status.h"
#include "engine/tiled_map.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/voice.h"

namespace spdlog {
class logger;
}
namespace kop::engine {
class World;
class GameObject;
}  // namespace kop::engine
namespace kop::economy {
struct Catalogs;
}
namespace kop::ui {
class Localisation;
class AudioManager;
class IPreferences;
}  // namespace kop::ui

namespace kop::client {

class ClientContext;
class NetView;
class NetworkedObjects;
class SceneDirector;
class PreferencesAdapter;

// $XDG_DATA_HOME/kopratu, else ~/.local/share/kopratu: where a client keeps its data by default.
std::string defaultClientHome(const DeploymentSettings::EnvLookup& env = {});

// Reads the map of a map scene into `out`; a failure fails that scene's load with the message.
using MapSource = std::function<engine::Status(const std::string& scene, engine::TiledMap& out)>;

struct ClientContextDef {
  // Where the preferences file and saved data live. Empty: $XDG_DATA_HOME/kopratu (~/.local/share/kopratu).
  std::string homeDir;
  std::string contentDir;    // empty: the content folder of the build
  std::string settingsFile;  // empty: <contentDir>/settings/client.json
  // The room connection. Empty: a room client over ENet to the selected region's server (see serverOverride).
  std::unique_ptr<net::Network> network;
  // A further room connection to the same rooms, for the contexts this one starts (its bots). Empty: a room
  // client over ENet to the selected region's server. In-process runs hand out endpoints of their hub.
  std::function<std::unique_ptr<net::Network>()> siblingNetwork;
  std::optional<ServerAddress> serverOverride;  // every region points here (the --server option)
  std::uint64_t seed = 0;
  bool headless = true;                      // no display, no sound device
  std::string nickname;                      // empty: the stored "Username" preference, else "PLAYER"
  std::string logName;                       // logger name; empty: the nickname
  bool connectOnStart = true;                // the connection keeper connects as soon as the first scene brings it
  std::unique_ptr<platform::OsServices> os;  // empty: in-memory clipboard, no browser, no vibration
  std::unique_ptr<platform::IAudioOutput> audioOutput;  // empty: silent output (NullAudioOutput)
  std::unique_ptr<platform::VoiceChat> voice;           // empty: no voice service (NullVoiceService)
  // Builds the voice service once the context has its room connection (wins over `voice`); the context
  // pumps it every frame.
  std::function<std::unique_ptr<platform::VoiceChat>(ClientContext&)> makeVoice;
  MapSource maps;                             // empty: <contentDir>/maps/<scene>.json
  DeploymentSettings::EnvLookup environment;  // empty: the process environment
  ContentHooks content;                       // empty: a bare client without game content
};

class ClientContext {
 public:
  explicit ClientContext(ClientContextDef def);
  ~ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // Loads the first scene ("MainMenu") and, unless told otherwise, connects.
  void start();
  // One frame: engine frame (input, update, timed tasks, late update, fixed steps with physics and
  // triggers), then network receive, then stream send. `dt` in seconds of game time.
  void frame(float dt);
  double now() const { return now_; }  // seconds of this context's clock, the time given to the network

  engine::World& world();
  net::Network& net();
  // A new room connection that reaches the rooms this context reaches (see ClientContextDef::siblingNetwork).
  std::unique_ptr<net::Network> makeSiblingNetwork();
  const economy::Catalogs& catalogs() const { return *catalogs_; }
  ui::Localisation& text();  // texts by text key in the player's language
  ui::AudioManager& audio();
  platform::IAudioOutput& audioOutput() { return *audioOutput_; }
  ui::IPreferences& uiPrefs();  // the preferences as the UI classes see them
  DeploymentSettings& settings() { return settings_; }
  Controllers& controllers() { return controllers_; }
  Resources& resources() { return resources_; }
  platform::OsServices& os() { return *os_; }
  platform::VoiceChat& voice() { return *voice_; }
  const MapSource& maps() const { return maps_; }
  spdlog::logger& log() { return *log_; }
  std::shared_ptr<spdlog::logger> logger() const { return log_; }

  const std::string& nickname() const { return nickname_; }
  void setNickname(const std::string& nickname);  // also the room connection's nickname
  const std::string& homeDir() const { return homeDir_; }
  const std::string& contentDir() const { return contentDir_; }
  bool headless() const { return headless_; }
  const ContentHooks& content() const { return content_; }

  // Networked objects. instantiate creates one through the room service, owned by the local player;
  // every client builds it from the template registered under `resource`. Empty handle on failure
  // (not in a room, unknown resource, refused by the service).
  engine::ObjectHandle instantiate(const std::string& resource, Vec3 position, float rotationDegrees = 0);
  bool destroyNetworked(engine::ObjectHandle object);
  bool destroyPlayerObjects(int actor);
  NetView* view(int viewId) const;               // networked objects and scene views
  std::vector<NetView*> networkedViews() const;  // networked objects, by view id
  // Scene objects that take remote calls carry a NetView with a fixed id below 1000, added here.
  NetView& addSceneView(engine::GameObject& object, int viewId);
  NetView* sceneView(int viewId) const { return view(viewId); }

  // Scenes by name: "MainMenu", and the map scenes of the map catalog.
  bool loadScene(const std::string& name);
  const std::string& sceneName() const;

  // The window gained (true) or lost (false) the input focus. The graphical front end raises it from the
  // window's events; the headless runner raises `true` once a client has started, as a window opening
  // with the focus would. Screens listen with their object as owner.
  engine::Signal<bool> onApplicationFocus;

  // Connects through the connection keeper (net/connection_manager.h), which hooks itself in here.
  bool connect();
  void setConnector(std::function<bool()> connector) { connector_ = std::move(connector); }
  bool autoConnect() const { return connectOnStart_; }

 private:
  void pumpNetwork();
  void sendStreamsAtRate();

  std::string homeDir_, contentDir_;
  bool headless_;
  ContentHooks content_;
  std::string nickname_;
  std::shared_ptr<spdlog::logger> log_;
  DeploymentSettings settings_;
  Controllers controllers_;
  Resources resources_;
  std::unique_ptr<platform::OsServices> os_;
  std::unique_ptr<platform::VoiceChat> voice_;
  MapSource maps_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<net::Network> net_;
  std::function<std::unique_ptr<net::Network>()> siblingNetwork_;
  std::shared_ptr<const economy::Catalogs> catalogs_;
  std::unique_ptr<ui::Localisation> text_;
  std::unique_ptr<platform::IAudioOutput> audioOutput_;
  std::unique_ptr<PreferencesAdapter> uiPrefs_;
  std::unique_ptr<ui::AudioManager> audio_;
  std::unique_ptr<NetworkedObjects> objects_;
  std::unique_ptr<SceneDirector> scenes_;
  std::function<bool()> connector_;
  double now_ = 0;
  float lastDt_ = 0;
  double streamAccumulator_ = 0;
  int64_t lastStreamSlot_ = -1;  // the server-clock stream interval last sent in
  std::string region_;
  bool connectOnStart_ = true;
};

}  // namespace kop::client
