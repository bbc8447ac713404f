// Voice through the kopratu-server process: three players in one room, each with a generated tone as its
// microphone and a recording speaker, joined to the room's channel with tokens the server minted. The rules
// the players rely on hold end to end: everyone hears the others; a local mute silences one speaker for one
// listener; a muted microphone reaches nobody; hearing off silences everyone at that listener.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "comms/voice_service.h"
#include "net/service/enet_transport.h"
#include "net/service/room_client.h"
#include "processes.h"
#include "support/recording_voice_playback.h"
#include "support/tone_capture.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

struct Player {
  std::string name;
  std::unique_ptr<net::RoomClient> net;
  std::unique_ptr<test::ToneCapture> mic;
  test::RecordingVoicePlayback speaker;
  std::unique_ptr<comms::VoiceService> voice;
};

class VoiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-voice-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    voicePort_ = freePort(SOCK_DGRAM);
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports_,
                          {"--voice-port", std::to_string(voicePort_)});
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    players_.clear();
    server_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  Player& add(const std::string& name, int toneHz) {
    auto p = std::make_unique<Player>();
    p->name = name;
    net::EnetClientDef def;
    def.port = uint16_t(ports_.udp);
    net::RoomClientDef clientDef;
    clientDef.logger = quiet_;
    p->net = std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def), clientDef);
    p->net->setNickname(name);
    p->mic = std::make_unique<test::ToneCapture>(toneHz, [this] { return now(); });
    comms::VoiceServiceDef voice;
    voice.network = p->net.get();
    voice.connectRelay = [](int port) {
      net::EnetClientDef relay;
      relay.port = uint16_t(port);
      return std::make_unique<net::EnetClientTransport>(relay);
    };
    voice.capture = p->mic.get();
    voice.playback = &p->speaker;
    voice.logger = quiet_;
    p->voice = std::make_unique<comms::VoiceService>(std::move(voice));
    p->voice->login(name);
    p->voice->setInputMuted(false);
    p->voice->setHearing(true);
    EXPECT_TRUE(p->net->connect("kopratu-a", "asia", "1.0"));
    players_.push_back(std::move(p));
    return *players_.back();
  }
  bool pumpUntil(const std::function<bool()>& done, double limit = 15) {
    const double end = now() + limit;
    while (!done() && now() < end) pump();
    return done();
  }
  void pumpFor(double seconds) {
    const double end = now() + seconds;
    while (now() < end) pump();
  }
  void pump() {
    for (auto& p : players_) {
      p->net->service(now());
      p->voice->service(now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Speech heard by each listener from each speaker during `seconds` from now on.
  void listen(double seconds) {
    for (auto& p : players_) p->speaker.clear();
    pumpFor(seconds);
  }

  fs::path dir_;
  ServerPorts ports_;
  int voicePort_ = 0;
  std::unique_ptr<Child> server_;
  std::shared_ptr<spdlog::logger> quiet_ = std::make_shared<spdlog::logger>("voice-e2e");
  std::vector<std::unique_ptr<Player>> players_;
  Clock::time_point start_ = Clock::now();
};

TEST_F(VoiceEndToEnd, ThreePlayersHearEachOtherThroughTheServerWithTheMuteAndHearingRules) {
  Player& a = add("ANNA", 440);
  Player& b = add("BEN", 550);
  Player& c = add("CARA", 660);
  ASSERT_TRUE(pumpUntil([&] { return a.net->isConnected() && b.net->isConnected() && c.net->isConnected(); }));
  ASSERT_TRUE(a.net->createRoom("VOICE", {}));
  ASSERT_TRUE(pumpUntil([&] { return a.net->inRoom(); }));
  for (Player* p : {&b, &c}) ASSERT_TRUE(p->net->joinRoom("VOICE"));
  ASSERT_TRUE(pumpUntil([&] { return b.net->inRoom() && c.net->inRoom(); }));
  for (Player* p : {&a, &b, &c}) ASSERT_TRUE(p->voice->joinChannel("VOICE"));
  ASSERT_TRUE(pumpUntil([&] { return a.voice->inChannel() && b.voice->inChannel() && c.voice->inChannel(); }));

  // A second of speech: everyone hears both others, nobody itself.
  listen(1.5);
  for (Player* listener : {&a, &b, &c})
    for (Player* talker : {&a, &b, &c}) {
      SCOPED_TRACE(listener->name + " hears " + talker->name);
      if (listener == talker)
        EXPECT_EQ(listener->speaker.audibleFrom(talker->name), 0);
      else
        EXPECT_GE(listener->speaker.audibleFrom(talker->name), 20);
    }

  // BEN mutes ANNA for himself: he stops hearing her, CARA does not.
  b.voice->muteParticipant("ANNA");
  pumpFor(0.3);  // frames already in BEN's jitter buffer play out
  listen(1.0);
  EXPECT_EQ(b.speaker.audibleFrom("ANNA"), 0);
  EXPECT_GE(b.speaker.audibleFrom("CARA"), 20);
  EXPECT_GE(c.speaker.audibleFrom("ANNA"), 20);
  b.voice->unmuteParticipant("ANNA");

  // ANNA mutes her microphone: nobody hears her.
  a.voice->setInputMuted(true);
  pumpFor(0.3);
  listen(1.0);
  EXPECT_EQ(b.speaker.audibleFrom("ANNA"), 0);
  EXPECT_EQ(c.speaker.audibleFrom("ANNA"), 0);
  EXPECT_GE(a.speaker.audibleFrom("BEN"), 20);

  // CARA turns hearing off: she hears nobody, while the others still hear her.
  c.voice->setHearing(false);
  pumpFor(0.3);
  listen(1.0);
  EXPECT_EQ(c.speaker.audibleTotal(), 0);
  EXPECT_GE(b.speaker.audibleFrom("CARA"), 20);

  // The operator sees the channel and its traffic on /metrics.
  httplib::Client http("127.0.0.1", ports_.http);
  auto metrics = http.Get("/metrics");
  ASSERT_TRUE(metrics);
  auto value = [&](const std::string& series) {
    const auto at = metrics->body.find("\n" + series + " ");
    return at == std::string::npos ? -1.0 : std::stod(metrics->body.substr(at + series.size() + 2));
  };
  EXPECT_EQ(value("kopratu_voice_channels"), 1) << metrics->body;
  EXPECT_EQ(value("kopratu_voice_members"), 3);
  EXPECT_EQ(value("kopratu_voice_joins_total{result=\"accepted\"}"), 3);
  EXPECT_EQ(value("kopratu_voice_joins_total{result=\"refused\"}"), 0);
  EXPECT_GT(value("kopratu_voice_frames_total{direction=\"in\"}"), 100);
  // Each frame reaches both others, a tick's frames of one listener share a datagram.
  const double out = value("kopratu_voice_frames_total{direction=\"out\"}");
  EXPECT_GT(out, 100);
  EXPECT_GT(value("kopratu_voice_batches_total"), 0);
  EXPECT_LT(value("kopratu_voice_batches_total"), out);
  EXPECT_EQ(value("kopratu_voice_drops_total{cause=\"not_member\"}"), 0);

  // The server's log carries the relay's counters.
  players_.clear();
  server_->kill(SIGTERM);
  EXPECT_NE(server_->output().find("voice: channels"), std::string::npos) << server_->output();
}

}  // namespace
}  // namespace kop::e2e
