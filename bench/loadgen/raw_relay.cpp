// kopratu-raw-relay: the baseline the room service is measured against. Bare ENet: a peer's connect data is
// its room; every message it sends goes to the others of that room as it is, one shared ENet packet, flushed
// each loop turn. No decoding, no checks, no rooms beyond a number.
#include <enet/enet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {
volatile std::sig_atomic_t stop = 0;
extern "C" void onSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 7360;
  size_t maxPeers = argc > 2 ? size_t(std::atoi(argv[2])) : 4095;
  if (enet_initialize() != 0) return 1;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  enet_address_set_host(&address, "127.0.0.1");
  address.port = enet_uint16(port);
  ENetHost* host = enet_host_create(&address, maxPeers, 2, 0, 0);
  if (!host) {
    std::fprintf(stderr, "cannot listen on UDP %d\n", port);
    return 1;
  }
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::unordered_map<enet_uint32, std::vector<ENetPeer*>> rooms;
  std::printf("raw relay on UDP %d\n", port);
  std::fflush(stdout);
  while (!stop) {
    ENetEvent e;
    int got = enet_host_service(host, &e, 5);
    while (got > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        e.peer->data = reinterpret_cast<void*>(uintptr_t(e.data) + 1);
        // As the room service does: no random unreliable drops by ENet's throttle, so loss compares alike.
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        rooms[e.data].push_back(e.peer);
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer->data) {
        auto& room = rooms[enet_uint32(uintptr_t(e.peer->data) - 1)];
        std::erase(room, e.peer);
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        ENetPacket* in = e.packet;
        auto& room = rooms[enet_uint32(uintptr_t(e.peer->data) - 1)];
        ENetPacket* out = enet_packet_create(in->data, in->dataLength, in->flags & ENET_PACKET_FLAG_RELIABLE);
        for (ENetPeer* p : room)
          if (p != e.peer) enet_peer_send(p, e.channelID, out);
        if (out->referenceCount == 0) enet_packet_destroy(out);
        enet_packet_destroy(in);
      }
      got = enet_host_check_events(host, &e);
    }
    enet_host_flush(host);
  }
  enet_host_destroy(host);
  enet_deinitialize();
  return 0;
}
