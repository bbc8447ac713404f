/*
 * Carries traffic both ways between a bot's client and the room service. What an endpoint sends
 * enters the service within the same call, while what comes back waits in the endpoint's queue
 * until its client polls. links_ holds plain pointers to endpoints owned elsewhere, and a link is
 * dropped by whichever side closes first. Either side may be destroyed first: an endpoint closes
 * its own link, and the bridge tells the linked endpoints that it has gone.
 */
#include "bots_bridge.h"

namespace kop::server {

class BotsBridge::Endpoint final : public net::ClientTransport {
 public:
  explicit Endpoint(BotsBridge& bridge) : bridge_(&bridge) {}
  ~Endpoint() override { close(); }

  void open() override {
    // Reopening drops the old link first, so one endpoint never holds two peer ids.
    close();
    if (!bridge_) {
      events_.push_back({net::TransportEvent::Kind::Closed, {}, {}, net::DisconnectCause::ConnectFailed});
      return;
    }
    peer_ = bridge_->open(*this);
    events_.push_back({net::TransportEvent::Kind::Connected, {}, {}, net::DisconnectCause::None});
  }
  void send(net::wire::Channel channel, net::wire::Bytes bytes) override {
    if (bridge_ && peer_) bridge_->messageIn(peer_, channel, bytes);
  }
  void close() override {
    if (bridge_ && peer_) bridge_->closedByClient(peer_);
    // Zero means no link, which makes a second close, or the destructor after one, do nothing.
    peer_ = 0;
  }
  bool poll(net::TransportEvent& out) override {
    if (events_.empty()) return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
  }

  // From the bridge.
  void deliver(net::wire::Channel channel, const net::wire::Bytes& bytes) {
    events_.push_back({net::TransportEvent::Kind::Data, channel, bytes, net::DisconnectCause::None});
  }
  void closedByServer(net::DisconnectCause cause) {
    peer_ = 0;
    events_.push_back({net::TransportEvent::Kind::Closed, {}, {}, cause});
  }
  void bridgeGone() {
    bridge_ = nullptr;
    closedByServer(net::DisconnectCause::ServerShutdown);
  }

 private:
  BotsBridge* bridge_;
  net::PeerId peer_ = 0;
  std::deque<net::TransportEvent> events_;
};

BotsBridge::~BotsBridge() {
  for (auto& [peer, e] : links_) e->bridgeGone();
}

std::unique_ptr<net::ClientTransport> BotsBridge::createEndpoint() { return std::make_unique<Endpoint>(*this); }

net::PeerId BotsBridge::open(Endpoint& e) {
  const net::PeerId peer = next_++;
  // Linked before the service hears of the peer, so a message sent from within peerConnected finds
  // its endpoint.
  links_[peer] = &e;
  service_.peerConnected(peer, clock_());
  return peer;
}

void BotsBridge::messageIn(net::PeerId peer, net::wire::Channel channel, const net::wire::Bytes& bytes) {
  service_.messageIn(peer, bytes, channel, clock_());
}

void BotsBridge::closedByClient(net::PeerId peer) {
  // The erase succeeds once per peer, so the service is not told twice that it left.
  if (links_.erase(peer)) service_.peerGone(peer, net::DisconnectCause::DisconnectByClientLogic, clock_());
}

void BotsBridge::send(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes) {
  auto it = links_.find(peer);
  if (it != links_.end() && bytes) it->second->deliver(channel, *bytes);
}

void BotsBridge::close(net::PeerId peer, net::DisconnectCause cause) {
  auto it = links_.find(peer);
  if (it == links_.end()) return;
  Endpoint* e = it->second;
  links_.erase(it);  // the service has forgotten the peer: no peerGone for it
  e->closedByServer(cause);
}

}  // namespace kop::server
