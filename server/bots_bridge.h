#pragma once
// BotsBridge: the in-process transport between the bots the server hosts and its own room service. Each bot's
// RoomClient gets an endpoint; what it sends goes straight into the service, and what the service sends to
// the bot's peer id (ids from `firstPeer` up: past the ENet server's own slots, and small, as the service keeps
// its peers by id) comes back through the ENet server's sink to this bridge. No socket, no UDP: everything runs on the
// server's one loop thread.
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "net/service/room_service.h"
#include "net/service/transport.h"

namespace kop::server {

class BotsBridge final : public net::ServerSink {
 public:
  // `clock` is the time the service runs on (the ENet server's).
  BotsBridge(net::RoomService& service, std::function<double()> clock, net::PeerId firstPeer)
      : service_(service), clock_(std::move(clock)), first_(firstPeer), next_(firstPeer) {}
  net::PeerId firstPeer() const { return first_; }
  ~BotsBridge() override;
  BotsBridge(const BotsBridge&) = delete;
  BotsBridge& operator=(const BotsBridge&) = delete;

  std::unique_ptr<net::ClientTransport> createEndpoint();

  // From the room service (through the ENet server) to a bot's peer.
  void send(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes) override;
  void close(net::PeerId peer, net::DisconnectCause cause) override;

  size_t connected() const { return links_.size(); }

 private:
  class Endpoint;
  friend class Endpoint;
  net::PeerId open(Endpoint& e);
  void messageIn(net::PeerId peer, net::wire::Channel channel, const net::wire::Bytes& bytes);
  void closedByClient(net::PeerId peer);

  net::RoomService& service_;
  std::function<double()> clock_;
  std::map<net::PeerId, Endpoint*> links_;
  net::PeerId first_, next_;
};

}  // namespace kop::server
