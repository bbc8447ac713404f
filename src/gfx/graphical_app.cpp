/*
 * Turns command-line options into a running graphical client, or several clients of which only the
 * first has the window, sound and desktop services. Runs without scripts hand control to the front
 * end's real-time loop; scripted runs step every script and then every client from a loop here.
 * With the in-process option the clients meet on a LocalHub whose time this loop advances. The
 * front end hooks into the first context's frame, so stepping that context also pumps events and
 * draws. Contexts must outlive the front end and the script runners that refer to them.
 */
#include "gfx/graphical_app.h"
#include "client/compose/game_content.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "client/compose/closing.h"
#include "client/compose/headless_client.h"
#include "client/compose/headless_runner.h"
#include "client/context.h"
#include "client/direct_connection.h"
#include "client/frame_pacer.h"
#include "comms/voice_relay_link.h"
#include "comms/voice_service.h"
#include "gfx/desktop_os.h"
#include "gfx/front_end.h"
#include "gfx/sdl_audio_output.h"
#include "gfx/sdl_voice_devices.h"
#include "gfx/window.h"
#include "net/service/enet_transport.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace kop::gfx {

void addGraphicsOptions(CLI::App& app, GraphicsOptions& o) {
  app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (graphical client)");
  app.add_option("--size", o.size, "Window size WxH (graphical client, default 1280x720)")
      ->check([](const std::string& s) {
        // The numbers are parsed only to validate the text; an empty string tells CLI11 that the
        // value is accepted, any other string is its error message.
        int w = 0, h = 0;
        return parseWindowSize(s, w, h) ? std::string() : std::string("expected WxH, e.g. 1280x720");
      });
  app.add_option("--safe-inset", o.safeInset, "Pixels kept free around the on-screen controls")
      ->check(CLI::Range(0.0f, 500.0f));
  app.add_flag("--no-sound", o.noSound, "Do not open the sound device (play silently, no probing)");
  app.add_flag("--touch-controls", o.touchControls,
               "Show the on-screen stick from the start (else it appears once a finger touches the window)");
}

bool graphicsAvailable() { return displayAvailable(); }

std::string defaultLogDir() {
  // A variable that is set but empty counts as unset. The last fallback is relative to the working
  // directory.
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s) return std::string(s) + "/kopratu";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/state/kopratu";
  return "kopratu-logs";
}

namespace {

// Logs go to stderr as before and also to <state>/kopratu.log.
std::shared_ptr<spdlog::sinks::sink> openLogFile(std::ostream& err) {
  std::error_code ec;
  std::string dir = defaultLogDir();
  // The error code keeps this call from throwing; if the folder could not be made, opening the
  // file below fails and reports it.
  std::filesystem::create_directories(dir, ec);
  try {
    // The true argument truncates the file, so it holds the latest run only.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/kopratu.log", true);
    spdlog::default_logger()->sinks().push_back(sink);
    spdlog::default_logger()->flush_on(spdlog::level::warn);
    return sink;
  } catch (const std::exception& e) {
    // A missing log file does not stop the client: the null result tells runGraphical to leave the
    // contexts' loggers without this sink.
    err << "cannot open the log file in " << dir << ": " << e.what() << "\n";
    return nullptr;
  }
}

FrontEndDef frontEndDef(const GraphicsOptions& g) {
  FrontEndDef def;
  parseWindowSize(g.size, def.window.width, def.window.height);
  def.window.fullscreen = g.fullscreen;
  def.safeAreaInset = g.safeInset;
  def.touchControls = g.touchControls;
  return def;
}

// Returns a usable output in every case: a NullAudioOutput takes over when sound is switched off
// or the device cannot be opened. makeVoice later recognises that type to decide whether to open
// voice devices.
std::unique_ptr<platform::IAudioOutput> openSound(const GraphicsOptions& g, const std::string& contentDir) {
  if (g.noSound) return std::make_unique<platform::NullAudioOutput>();
  SdlAudioDef def;
  def.contentDir = contentDir.empty() ? std::string(KOP_DEFAULT_CONTENT_DIR) : contentDir;
  std::string error;
  auto out = SdlAudioOutput::create(def, error);
  if (out) return out;
  spdlog::warn("no sound: {} (playing silently; --no-sound skips the look-up)", error);
  return std::make_unique<platform::NullAudioOutput>();
}

// The on-screen client's microphone and loudspeaker for voice chat; null devices when there is no sound.
struct VoiceDevices {
  std::unique_ptr<platform::VoiceCapture> capture;
  std::unique_ptr<platform::VoicePlayback> playback;
};

// Only where the sound output opened: its look-up already chose the driver, or found there is no sound.
void openVoiceDevices(VoiceDevices& d, bool soundOpened) {
  std::string error;
  // After the first call capture is set, if only to a null device, so later calls keep the
  // existing devices and do not open them again.
  if (soundOpened && !d.capture) {
    d.capture = SdlVoiceCapture::open(error);
    if (!d.capture) spdlog::info("voice chat without a microphone: {}", error);
    d.playback = SdlVoicePlayback::open(error);
    if (!d.playback) spdlog::info("voice chat without a loudspeaker: {}", error);
  }
  if (!d.capture) d.capture = std::make_unique<platform::NullVoiceCapture>();
  if (!d.playback) d.playback = std::make_unique<platform::NullVoicePlayback>();
}

// Voice over the relay beside the client's room server, on the port the room service names.
std::unique_ptr<platform::VoiceChat> makeVoice(client::ClientContext& ctx, VoiceDevices& devices) {
  openVoiceDevices(devices, !dynamic_cast<platform::NullAudioOutput*>(&ctx.audioOutput()));
  comms::VoiceServiceDef def;
  def.network = &ctx.net();
  const std::string host = ctx.settings().serverFor(client::selectedRegion(ctx)).host;
  // The host is captured by value because the port becomes known only when the service calls this,
  // after makeVoice has returned.
  def.connectRelay = [host](int port) { return comms::connectVoiceRelay(host, port); };
  // The service gets plain pointers; ownership stays with the VoiceDevices in runGraphical.
  def.capture = devices.capture.get();
  def.playback = devices.playback.get();
  def.logger = ctx.logger();
  return std::make_unique<comms::VoiceService>(std::move(def));
}

}  // namespace

int runGraphical(const client::HeadlessOptions& options, const GraphicsOptions& graphics, std::ostream& out,
                 std::ostream& err) {
  auto logSink = openLogFile(err);
  // Without scripts there is one client, whatever --clients says. Otherwise --clients decides, and
  // when it is not positive the number of scripts does: three scripts alone give three clients.
  int count = options.scripts.empty() ? 1 : (options.clients > 0 ? options.clients : int(options.scripts.size()));
  // One script may serve any number of clients, but several must match the count exactly: two
  // scripts with --clients 3 end here with code 2.
  if (options.scripts.size() > 1 && static_cast<int>(options.scripts.size()) != count) {
    err << "--clients " << count << " needs one script or " << count << " scripts\n";
    return 2;
  }
  std::vector<client::ParsedScript> scripts;
  for (std::size_t i = 0; i < options.scripts.size() && static_cast<int>(scripts.size()) < count; ++i) {
    // All scripts are parsed before any context or window exists, so a syntax error ends the run
    // early.
    auto parsed = client::parseScriptFile(options.scripts[i]);
    if (parsed.error) {
      err << parsed.error->message() << "\n";
      return 1;
    }
    scripts.push_back(std::move(parsed));
  }
  while (!scripts.empty() && static_cast<int>(scripts.size()) < count) scripts.push_back(scripts.front());

  std::unique_ptr<net::LocalHub> hub;
  if (options.inprocess) hub = std::make_unique<net::LocalHub>();
  std::string baseHome = options.home.empty() ? client::defaultClientHome() : options.home;
  std::shared_ptr<account::EmbeddedCloudBackend> cloud;  // in-process runs without a cloud address
  // Declared before the contexts, whose services use them until they go.
  VoiceDevices voiceDevices;
  // A borrowed pointer for polling the quit request; the object itself is handed to the first
  // context.
  DesktopOs* desktopOs = nullptr;
  std::vector<std::unique_ptr<client::ClientContext>> contexts;
  for (int i = 0; i < count; ++i) {
    client::ClientContextDef def;
    // Several clients get a numbered folder each, such as home/1 and home/2, so that their stored
    // data stays apart; a single client uses the base folder itself.
    def.homeDir = count == 1 ? baseHome : baseHome + "/" + std::to_string(i + 1);
    def.contentDir = options.contentDir;
    def.serverOverride = options.server;
    // Each client gets its own seed, yet a run can be repeated: seed 7 with three clients gives 7,
    // 8 and 9.
    def.seed = options.seed + static_cast<std::uint64_t>(i);
    def.headless = i != 0;  // the first client is the one on screen
    def.logName = count == 1 ? "client" : "client" + std::to_string(i + 1);
    if (hub) {
      def.network = std::make_unique<net::RoomClient>(hub->createEndpoint());
      // Capturing the hub by reference works because it is declared before the contexts and so is
      // destroyed after them.
      def.siblingNetwork = [&hub] { return std::make_unique<net::RoomClient>(hub->createEndpoint()); };
    }
    if (i == 0) {
      def.audioOutput = openSound(graphics, options.contentDir);
      auto os = std::make_unique<DesktopOs>();
      desktopOs = os.get();
      def.os = std::move(os);
      // In-process runs have no relay: their clients keep the null voice service.
      if (!hub) def.makeVoice = [&voiceDevices](client::ClientContext& c) { return makeVoice(c, voiceDevices); };
    }
    def.content = client::gameContent();
    auto ctx = std::make_unique<client::ClientContext>(std::move(def));
    // The command line wins over the address in the context's settings; the embedded cloud below
    // is used only if both are empty.
    if (!options.cloudUrl.empty()) ctx->settings().cloudUrl = options.cloudUrl;
    if (hub && ctx->settings().cloudUrl.empty()) {
      // Created once, for the first client that needs it, and then shared, so the in-process
      // clients use the same backend.
      if (!cloud) cloud = client::makeEmbeddedCloud();
      client::useEmbeddedCloud(*ctx, *cloud);
    }
    if (logSink) {
      // Each context has its own logger, so the file sink added to the default logger has to be
      // added here too.
      ctx->logger()->sinks().push_back(logSink);
      // A warning reaches the file at once; the rest within a second (FrontEnd flushes).
      ctx->logger()->flush_on(spdlog::level::warn);
    }
    contexts.push_back(std::move(ctx));
  }

  std::string error;
  FrontEndDef feDef = frontEndDef(graphics);
  feDef.systemBrowser = true;
  feDef.quitWanted = [desktopOs] { return desktopOs->quitRequested(); };
  auto frontEnd = FrontEnd::create(*contexts[0], std::move(feDef), error);
  if (!frontEnd) {
    err << "cannot start the graphical client: " << error << "\n";
    return 1;
  }
  // Started only once the front end exists, so that its scene listener hears the scenes loaded
  // from here on and adds their screens.
  for (auto& c : contexts) c->start();

  if (scripts.empty()) {
    int code = frontEnd->runUntilQuit();
    client::ClientContext& ctx = *contexts[0];
    // The interactive loop has ended by now, so closing is given its own way to run frames: about
    // 60 a second, still drawn through the front end's hook.
    client::closeCleanly(ctx, [&] {
      ctx.frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    });
    return code;
  }

  std::vector<std::unique_ptr<client::ScriptClient>> runners;
  for (int i = 0; i < count; ++i) {
    client::ScriptClientDef def;
    def.commandTimeout = options.commandTimeout;
    def.clientIndex = i + 1;
    def.out = &out;
    if (i == 0) {
      def.canScreenshot = true;
      // Only the first client can take screenshots. The lambda keeps a plain pointer, so the
      // runners must be gone before the front end is destroyed.
      FrontEnd* fe = frontEnd.get();
      def.screenshot = [fe](const std::string& file) { return fe->screenshot(file); };
    }
    runners.push_back(std::make_unique<client::ScriptClient>(*contexts[i], std::move(scripts[i]), std::move(def)));
  }

  // The same stepping as the headless runner: scripts first, then one frame of every client;
  // over the network the game clock follows the wall clock.
  double now = 0;
  client::FramePacer pacer;
  auto frame = [&] {
    // Game time advances by a fixed step, whatever the frame really took. The hub moves first, so
    // the clients' frames see its new time.
    now += options.frameSeconds;
    if (hub) hub->advance(now);
    for (auto& c : contexts) c->frame(static_cast<float>(options.frameSeconds));
    // In-process runs skip this wait, as the hub's time comes from the loop itself and no outside
    // server has to keep up.
    if (!hub) pacer.waitFor(now);
  };
  int code = 0;
  while (true) {
    bool allDone = true;
    for (auto& r : runners) {
      // A runner is stepped before it is asked whether it failed or finished, so scripts that
      // complete in this round end the loop without another frame.
      r->step();
      if (r->failed()) {
        err << *r->error() << "\n";
        code = 1;
        break;
      }
      allDone = allDone && r->done();
    }
    // Tested before the quit and time checks: if the scripts finish in the same round as the
    // window closes, the run still counts as a success.
    if (code != 0 || allDone) break;
    if (desktopOs->quitRequested()) {
      // The game's own Quit: what is left of the scripts is not run, and that is no failure.
      for (auto& c : contexts) client::closeCleanly(*c, frame);
      break;
    }
    if (frontEnd->quitRequested()) {
      err << "the window was closed before the scripts finished\n";
      code = 1;
      break;
    }
    // The limit is in game time, not wall time: with steps of 0.02 s and a limit of 60 it is
    // reached after about 3000 frames.
    if (now >= options.maxRunSeconds) {
      err << "the scripts did not finish within " << options.maxRunSeconds << " s\n";
      code = 1;
      break;
    }
    frame();
  }
  // Let what the clients still send go out before they close.
  for (double until = now + 0.2; now < until;) frame();
  // The order matters: runners refer to the front end and the contexts, and the front end's
  // destructor removes its hooks and operations from the first context, which must still exist.
  runners.clear();
  frontEnd.reset();
  contexts.clear();
  return code;
}

}  // namespace kop::gfx
