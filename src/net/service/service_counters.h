#pragma once
// What a room service has done since it started: plain running totals, read by the server's periodic log line
// (and, later, a metrics endpoint). Each RoomService keeps its own; a server with several sums them.
#include <array>
#include <cstdint>

#include "platform/network.h"

namespace kop::net {

constexpr size_t kDisconnectCauseCount = size_t(DisconnectCause::ServerShutdown) + 1;

struct ServiceCounters {
  uint64_t messagesIn = 0, bytesIn = 0;                       // every message a peer sent
  uint64_t messagesOut = 0, bytesOut = 0;                     // every message handed to the transport, per receiver
  uint64_t statesIn = 0;                                      // stream states from owners
  uint64_t statesOut = 0;                                     // stream states delivered, per receiver
  uint64_t batchesOut = 0;                                    // stream batches (each one message) among messagesOut
  std::array<uint64_t, kDisconnectCauseCount> disconnects{};  // by cause, whoever ended the connection

  ServiceCounters& operator+=(const ServiceCounters& o) {
    messagesIn += o.messagesIn;
    bytesIn += o.bytesIn;
    messagesOut += o.messagesOut;
    bytesOut += o.bytesOut;
    statesIn += o.statesIn;
    statesOut += o.statesOut;
    batchesOut += o.batchesOut;
    for (size_t i = 0; i < disconnects.size(); ++i) disconnects[i] += o.disconnects[i];
    return *this;
  }
};

}  // namespace kop::net
