#pragma once
// RoomService: the whole room server as a pure state machine. Transports feed it connection events and
// messages with the current time; it answers through a ServerSink. It never reads a clock, never blocks and
// never throws on bad input: a peer that breaks the protocol is dropped with a logged reason and everyone
// else carries on.
//
// Semantics worth knowing:
// - Actor numbers count 1, 2, 3... per room in join order and are never reused within a room.
// - The creator of a room is its master; when the master leaves, the remaining player with the lowest actor
//   number (the longest in the room) becomes master. Only the master may hand the role to someone else.
// - Rooms live per (application id, region): clients of another id or region neither see nor join them.
// - A room disappears when its last player leaves.
#include <memory>
#include <span>
#include <string>

#include "net/service/service_counters.h"
#include "net/service/service_settings.h"
#include "net/service/transport.h"

namespace spdlog {
class logger;
}

namespace kop::net {

class RoomServiceImpl;

class RoomService {
 public:
  RoomService(ServiceSettings settings, ServerSink& sink, std::shared_ptr<spdlog::logger> logger = nullptr);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  void peerConnected(PeerId peer, double now);
  void messageIn(PeerId peer, std::span<const uint8_t> bytes, wire::Channel channel, double now);
  // The transport lost the peer (closed by the client or timed out at the transport level).
  void peerGone(PeerId peer, DisconnectCause cause, double now);
  // Sends the stream batches when the batch interval has passed, and drops silent peers. Call often (every
  // server loop turn or frame).
  void tick(double now);
  // Sends every stream batch now, whatever the interval.
  void flushStreams(double now);
  bool hasPendingStreams() const;
  double nextFlushAt() const;  // when tick() next sends batches, if any are pending
  // Tells every peer the server stops, and closes them.
  void shutdown(double now);

  const ServiceSettings& settings() const;
  size_t peerCount() const;
  size_t roomCount() const;
  int usersOf(const std::string& appId) const;
  const ServiceCounters& counters() const;

 private:
  std::unique_ptr<RoomServiceImpl> impl_;
};

}  // namespace kop::net
