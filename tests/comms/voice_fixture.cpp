/*
 * Puts voice players on one room hub and one relay inside the process, all reading the same
 * virtual clock, so seconds of talk pass without real waiting. The add() call wires up a player
 * and brings it to the signed-in state. A room must come before a channel, because joinChannel()
 * takes the channel's name from the player's current room. Each of these calls sends a request and
 * then steps the world until its effect shows; a refusal or a timeout throws and ends the test
 * there.
 */
#include "voice_fixture.h"

#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kop::test {

namespace {

net::LocalHubDef hubWithVoice(std::shared_ptr<net::VoiceTokenSigner> signer) {
  net::LocalHubDef def;
  def.service.voicePort = 7351;
  def.service.voiceTokens = std::move(signer);
  return def;
}

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

// Members are built in declaration order: the clock first, then the signer that reads it, then the
// hub and relay that need the signer.
VoiceWorld::VoiceWorld()
    : signer(std::make_shared<net::VoiceTokenSigner>(kVoiceSecret, 90, [this] { return now; })),
      hub(hubWithVoice(signer)),
      relay(*signer, [this] { return now; }) {}

VoicePlayer& VoiceWorld::add(const std::string& name) {
  auto p = std::make_unique<VoicePlayer>();
  p->name = name;
  auto quiet = std::make_shared<spdlog::logger>(name);  // no sinks
  net::RoomClientDef def;
  def.logger = quiet;
  p->net = std::make_unique<net::RoomClient>(hub.createEndpoint(), def);
  p->net->setNickname(name);
  // The pitch follows the number of players already added: 440 Hz, then 550, then 660.
  p->mic = std::make_unique<ToneCapture>(440.0 + 110.0 * double(players.size()), [this] { return now; });
  comms::VoiceServiceDef voice;
  voice.network = p->net.get();
  voice.connectRelay = [this](int port) {
    EXPECT_EQ(port, 7351);
    return relay.connect();
  };
  voice.capture = p->mic.get();
  voice.playback = &p->speaker;
  voice.logger = quiet;
  p->voice = std::make_unique<comms::VoiceService>(std::move(voice));
  require(p->net->connect("app", "eu", "1.0"), "connect refused");
  VoicePlayer& ref = *p;
  // Stored before the first wait, because step() services only the players in this list; the heap
  // object stays put, so ref survives the move and later growth.
  players.push_back(std::move(p));
  require(runUntil([&] { return ref.net->state() == net::ClientState::OnMaster; }), "no welcome");
  ref.voice->login(name);
  require(runUntil([&] { return ref.voice->isLoggedIn(); }), "no voice sign-in");
  return ref;
}

void VoiceWorld::createRoom(VoicePlayer& p, const std::string& room) {
  require(p.net->createRoom(room, {}), "createRoom refused");
  require(runUntil([&] { return p.net->inRoom(); }), "room not created");
}

void VoiceWorld::joinRoom(VoicePlayer& p, const std::string& room) {
  require(p.net->joinRoom(room), "joinRoom refused");
  require(runUntil([&] { return p.net->inRoom(); }), "room not joined");
}

void VoiceWorld::joinChannel(VoicePlayer& p) {
  require(p.voice->joinChannel(p.net->currentRoom()->name), "joinChannel refused");
  require(runUntil([&] { return p.voice->inChannel(); }), "channel not connected");
}

void VoiceWorld::talkAndListen(VoicePlayer& p) {
  p.voice->setInputMuted(false);
  p.voice->setHearing(true);
}

void VoiceWorld::step(double dt) {
  now += dt;
  for (auto& p : players) {
    p->net->service(now);
    p->voice->service(now);
  }
  hub.advance(now);
}

void VoiceWorld::run(double seconds) {
  // The small margin keeps rounding in the summed steps from adding an extra one.
  double end = now + seconds;
  while (now < end - 1e-9) step();
}

bool VoiceWorld::runUntil(const std::function<bool()>& done, double limit) {
  double end = now + limit;
  while (!done()) {
    if (now >= end) return false;
    step();
  }
  return true;
}

}  // namespace kop::test
