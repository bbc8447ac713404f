#pragma once
// The client's connection to the voice relay: ENet, like the room connection, but audio goes unsequenced
// (the jitter buffer orders frames by their own numbers, so a late datagram need not cost the ones after
// it) and ENet's throttle stays off (it would drop frames whenever the round trip jitters, and speech
// conceals its own losses better than a thinned-out stream).
#include <cstdint>
#include <memory>
#include <string>

#include "net/service/enet_transport.h"

namespace kop::comms {

net::EnetClientDef voiceRelayLinkDef(const std::string& host, uint16_t port);
std::unique_ptr<net::ClientTransport> connectVoiceRelay(const std::string& host, int port);

}  // namespace kop::comms
