// The ENet server against a peer that sends a message far over the size limit: the message is refused as
// its first fragments arrive, so the server never sets aside memory for the whole of it.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <malloc.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <vector>

#include "net/service/enet_transport.h"

namespace kop::net::test {
namespace {

using Clock = std::chrono::steady_clock;

size_t heapInUse() { return mallinfo2().uordblks; }

TEST(EnetLimits, OversizedMessageIsRefusedWhileItArrivesWithBoundedServerMemory) {
  EnetServerDef def;
  def.port = 0;
  def.service.maxMessageBytes = 8192;
  def.logger = std::make_shared<spdlog::logger>("limits", std::make_shared<spdlog::sinks::null_sink_mt>());
  EnetServer server(def);
  ASSERT_TRUE(server.start());

  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(client, nullptr);
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = server.port();
  ENetPeer* peer = enet_host_connect(client, &address, 2, 0);
  ENetEvent event;
  bool connected = false;
  for (auto until = Clock::now() + std::chrono::seconds(3); !connected && Clock::now() < until;) {
    server.poll(1);
    while (enet_host_service(client, &event, 1) > 0) connected |= event.type == ENET_EVENT_TYPE_CONNECT;
  }
  ASSERT_TRUE(connected);

  // 4 MiB in one reliable message; the sender's copy is made before the measurement starts.
  constexpr size_t kHuge = 4u << 20;
  {
    std::vector<enet_uint8> bytes(kHuge, 0x5a);
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  const auto messagesBefore = server.stats().service.messagesIn;
  const size_t base = heapInUse();
  size_t peak = base;
  for (auto until = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < until;) {
    while (enet_host_service(client, &event, 0) > 0) {
    }
    server.poll(1);
    peak = std::max(peak, heapInUse());
  }
  EXPECT_LT(peak - base, kHuge / 8) << "the server reassembled the oversized message";
  EXPECT_EQ(server.stats().service.messagesIn, messagesBefore);

  enet_peer_reset(peer);
  enet_host_destroy(client);
}

}  // namespace
}  // namespace kop::net::test
