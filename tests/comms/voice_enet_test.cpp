// Voice over the real transports on loopback: the room service and the voice relay each on their own UDP
// port, two players whose tones reach each other.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "comms/voice_service.h"
#include "net/service/enet_transport.h"
#include "net/service/room_client.h"
#include "net/service/voice_token.h"
#include "support/recording_voice_playback.h"
#include "support/tone_capture.h"
#include "voice_relay_host.h"

namespace kop::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Player {
  std::unique_ptr<net::RoomClient> net;
  std::unique_ptr<ToneCapture> mic;
  RecordingVoicePlayback speaker;
  std::unique_ptr<comms::VoiceService> voice;
};

TEST(VoiceRelayHostReads, SoonerWhileATicksArrivalsWouldFillTheSocketAndBackOnceTheyFallAgain) {
  using std::chrono::milliseconds;
  const auto tick = milliseconds(20), shortest = milliseconds(1);
  const int fits = 400;  // a stock kernel's buffer: about 400 small datagrams
  const struct {
    milliseconds current;
    int read;
    milliseconds next;
  } cases[] = {
      {milliseconds(20), 50, milliseconds(20)},   // 2,500 a second: one read a tick is plenty
      {milliseconds(20), 101, milliseconds(10)},  // over a quarter of the buffer in one tick: read twice
      {milliseconds(10), 101, milliseconds(5)},  {milliseconds(1), 380, milliseconds(1)},  // never below the shortest
      {milliseconds(5), 60, milliseconds(5)},                                              // in between: stays
      {milliseconds(5), 20, milliseconds(10)},  // the burst is over: back up...
      {milliseconds(20), 0, milliseconds(20)},  // ...to one read a tick, not beyond
  };
  for (const auto& c : cases)
    EXPECT_EQ(server::nextReadInterval(c.current, c.read, fits, tick, shortest), c.next)
        << c.current.count() << " ms, " << c.read << " read";
}

TEST(VoiceOverEnet, TwoPlayersHearEachOtherThroughTheRelayPort) {
  auto quiet = std::make_shared<spdlog::logger>("voice-e2e");
  auto signer = std::make_shared<net::VoiceTokenSigner>();  // a random secret, as a server without one draws
  server::VoiceRelayHostDef relayDef;
  relayDef.port = 0;
  relayDef.logger = quiet;
  server::VoiceRelayHost relay(relayDef, signer);
  ASSERT_TRUE(relay.start());
  ASSERT_NE(relay.port(), 0);
  net::EnetServerDef roomDef;
  roomDef.port = 0;
  roomDef.logger = quiet;
  roomDef.service.voicePort = relay.port();
  roomDef.service.voiceTokens = signer;
  net::EnetServer rooms(roomDef);
  ASSERT_TRUE(rooms.start());
  std::atomic<bool> stop{false};
  std::thread relayThread([&] { relay.run(stop); });
  std::thread roomThread([&] { rooms.run(stop); });

  const auto start = Clock::now();
  auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<std::unique_ptr<Player>> players;
  for (const char* name : {"ANNA", "BEN"}) {
    auto p = std::make_unique<Player>();
    net::EnetClientDef def;
    def.port = rooms.port();
    net::RoomClientDef clientDef;
    clientDef.logger = quiet;
    p->net = std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def), clientDef);
    p->net->setNickname(name);
    p->mic = std::make_unique<ToneCapture>(500, now);
    comms::VoiceServiceDef voice;
    voice.network = p->net.get();
    voice.connectRelay = [](int port) {
      net::EnetClientDef relayClient;
      relayClient.port = uint16_t(port);
      return std::make_unique<net::EnetClientTransport>(relayClient);
    };
    voice.capture = p->mic.get();
    voice.playback = &p->speaker;
    voice.logger = quiet;
    p->voice = std::make_unique<comms::VoiceService>(std::move(voice));
    p->voice->login(name);
    p->voice->setInputMuted(false);
    p->voice->setHearing(true);
    ASSERT_TRUE(p->net->connect("app", "eu", "1.0"));
    players.push_back(std::move(p));
  }
  auto pumpUntil = [&](const std::function<bool()>& done, double limit = 10) {
    const double end = now() + limit;
    while (!done() && now() < end) {
      for (auto& p : players) {
        p->net->service(now());
        p->voice->service(now());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  Player& a = *players[0];
  Player& b = *players[1];
  EXPECT_TRUE(pumpUntil([&] { return a.net->isConnected() && b.net->isConnected(); }));
  EXPECT_TRUE(a.net->createRoom("VOICE1", {}));
  EXPECT_TRUE(pumpUntil([&] { return a.net->inRoom(); }));
  EXPECT_TRUE(b.net->joinRoom("VOICE1"));
  EXPECT_TRUE(pumpUntil([&] { return b.net->inRoom(); }));
  EXPECT_TRUE(a.voice->joinChannel("VOICE1"));
  EXPECT_TRUE(b.voice->joinChannel("VOICE1"));
  EXPECT_TRUE(pumpUntil([&] { return a.voice->inChannel() && b.voice->inChannel(); }));
  EXPECT_TRUE(pumpUntil([&] { return b.speaker.audibleFrom("ANNA") >= 10 && a.speaker.audibleFrom("BEN") >= 10; }));
  EXPECT_EQ(relay.stats().members, 2u);  // the relay runs on its own thread: its published figures

  players.clear();
  stop = true;
  relayThread.join();
  roomThread.join();
}

}  // namespace
}  // namespace kop::test
