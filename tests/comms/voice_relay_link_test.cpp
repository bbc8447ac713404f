// The client's link to the voice relay against a bare ENet host: its audio arrives unsequenced and it has
// asked the relay's side to keep ENet's throttle off; the room connection's defaults do neither.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comms/voice_relay_link.h"

namespace kop::test {
namespace {

struct Case {
  const char* name;
  net::EnetClientDef (*def)(uint16_t port);
  bool unsequenced;
  bool throttleOff;
};

net::EnetClientDef roomDefaults(uint16_t port) {
  net::EnetClientDef def;
  def.port = port;
  return def;
}
net::EnetClientDef voiceLink(uint16_t port) { return comms::voiceRelayLinkDef("127.0.0.1", port); }

TEST(VoiceRelayLink, AudioGoesUnsequencedWithTheThrottleOffOnTheVoiceLinkOnly) {
  ASSERT_TRUE(net::ensureEnetInitialised());
  for (const Case& c : {Case{"room connection defaults", roomDefaults, false, false},
                        Case{"voice relay link", voiceLink, true, true}}) {
    SCOPED_TRACE(c.name);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* relay = enet_host_create(&address, 4, 2, 0, 0);
    ASSERT_NE(relay, nullptr);
    net::EnetClientTransport link(c.def(relay->address.port));
    link.open();

    ENetPeer* peer = nullptr;
    ENetPacket* audio = nullptr;
    bool sent = false;
    net::TransportEvent e;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!audio && std::chrono::steady_clock::now() < until) {
      while (link.poll(e))
        if (e.kind == net::TransportEvent::Kind::Connected && !sent) {
          link.send(net::wire::Channel::Unreliable, {1, 2, 3});
          sent = true;
        }
      ENetEvent event;
      while (!audio && enet_host_service(relay, &event, 1) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) peer = event.peer;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) audio = event.packet;
      }
    }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ((audio->flags & ENET_PACKET_FLAG_UNSEQUENCED) != 0, c.unsequenced);
    enet_packet_destroy(audio);
    // The throttle command travels reliably before the audio; the relay's side of the link took it.
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->packetThrottleDeceleration == 0, c.throttleOff);
    link.close();
    enet_host_destroy(relay);
  }
}

}  // namespace
}  // namespace kop::test
