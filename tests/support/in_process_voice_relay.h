#pragma once
// The server's voice relay in the test's own process: client links hand their messages to it at once and
// its answers wait in each link until the client polls, so clients on a virtual clock talk through the real
// relay logic without sockets. A client's poll is also the relay's tick (as the socket's poll is the
// server's), so batched frames leave when they are due on the clients' clock. Needs kop_server.
#include <deque>
#include <map>
#include <memory>

#include "net/service/transport.h"
#include "voice_relay.h"

namespace kop::test {

class InProcessVoiceRelay final : private net::ServerSink {
 public:
  InProcessVoiceRelay(const net::VoiceTokenSigner& tokens, std::function<double()> clock,
                      server::VoiceRelaySettings settings = {})
      : state_(std::make_shared<State>()), clock_(std::move(clock)), relay_(tokens, *this, settings) {
    state_->relay = this;
  }
  ~InProcessVoiceRelay() override { state_->relay = nullptr; }

  // A link that reaches this relay (what a client's connectRelay returns).
  std::unique_ptr<net::ClientTransport> connect() { return std::make_unique<Link>(state_); }
  server::VoiceRelay& relay() { return relay_; }

 private:
  struct State;
  class Link final : public net::ClientTransport {
   public:
    explicit Link(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~Link() override { close(); }
    void open() override {
      close();
      if (!state_->relay) return;
      peer_ = ++state_->lastPeer;
      state_->links[peer_] = this;
      inbox_.push_back({net::TransportEvent::Kind::Connected, {}, {}, {}});
      state_->relay->relay_.peerConnected(peer_);
    }
    void send(net::wire::Channel, net::wire::Bytes bytes) override {
      if (peer_ && state_->relay) state_->relay->relay_.messageIn(peer_, bytes, state_->relay->clock_());
    }
    void close() override {
      if (!peer_) return;
      state_->links.erase(peer_);
      if (state_->relay) state_->relay->relay_.peerGone(peer_);
      peer_ = 0;
    }
    bool poll(net::TransportEvent& out) override {
      if (state_->relay) state_->relay->relay_.tick(state_->relay->clock_());
      if (inbox_.empty()) return false;
      out = std::move(inbox_.front());
      inbox_.pop_front();
      return true;
    }
    std::deque<net::TransportEvent> inbox_;

   private:
    std::shared_ptr<State> state_;
    net::PeerId peer_ = 0;
  };
  struct State {
    InProcessVoiceRelay* relay = nullptr;
    net::PeerId lastPeer = 0;
    std::map<net::PeerId, Link*> links;
  };

  void send(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes) override {
    auto it = state_->links.find(peer);
    if (it != state_->links.end()) it->second->inbox_.push_back({net::TransportEvent::Kind::Data, channel, *bytes, {}});
  }
  void close(net::PeerId peer, net::DisconnectCause cause) override {
    auto it = state_->links.find(peer);
    if (it == state_->links.end()) return;
    it->second->inbox_.push_back({net::TransportEvent::Kind::Closed, {}, {}, cause});
    state_->links.erase(it);
  }

  std::shared_ptr<State> state_;
  std::function<double()> clock_;
  server::VoiceRelay relay_;
};

}  // namespace kop::test
