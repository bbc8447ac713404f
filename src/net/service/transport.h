#pragma once
// The two sides a transport connects: a RoomClient talks through a ClientTransport; RoomService answers through
// a ServerSink. Both the in-process hub (local_hub.h) and ENet (enet_transport.h) implement them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/service/protocol.h"
#include "platform/network.h"

namespace kop::net {

struct TransportEvent {
  enum class Kind : uint8_t { Connected, Data, Closed };
  Kind kind = Kind::Data;
  wire::Channel channel = wire::Channel::Reliable;
  wire::Bytes data;                               // Data only
  DisconnectCause cause = DisconnectCause::None;  // Closed only
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts a new connection; a Connected or a Closed(ConnectFailed) event follows. May be called again after
  // close() or a Closed event.
  virtual void open() = 0;
  virtual void send(wire::Channel channel, wire::Bytes bytes) = 0;
  // Sends what is queued, then ends the connection. No events follow for it.
  virtual void close() = 0;
  // Takes the next event; false when there is none.
  virtual bool poll(TransportEvent& out) = 0;
  // Points the next open() at another server of the cluster (a redirect); an empty host keeps the current
  // one (another port of the same server). False when this transport has no addresses to choose (the
  // in-process hub): the redirect then fails like a refused join.
  virtual bool retarget(const std::string& host, uint16_t port) {
    (void)host;
    (void)port;
    return false;
  }
};

using PeerId = uint32_t;
using SharedBytes = std::shared_ptr<const wire::Bytes>;  // one encoding shared by every receiver

class ServerSink {
 public:
  virtual ~ServerSink() = default;
  virtual void send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) = 0;
  // For bytes meant for one receiver only, which the service reuses once the call returns.
  virtual void sendCopy(PeerId peer, wire::Channel channel, std::span<const uint8_t> bytes) {
    send(peer, channel, std::make_shared<const wire::Bytes>(bytes.begin(), bytes.end()));
  }
  // Ends the peer's connection after what was sent to it so far. The service forgets the peer at once and
  // expects no peerGone() for it.
  virtual void close(PeerId peer, DisconnectCause cause) = 0;
};

}  // namespace kop::net
