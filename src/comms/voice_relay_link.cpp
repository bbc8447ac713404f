/*
 * Fills in the ENet settings for the relay connection and builds the client transport from them;
 * the port is narrowed to 16 bits, so it must fit 0 to 65535.
 */
#include "comms/voice_relay_link.h"

namespace kop::comms {

net::EnetClientDef voiceRelayLinkDef(const std::string& host, uint16_t port) {
  net::EnetClientDef def;
  def.host = host;
  def.port = port;
  def.unsequencedUnreliable = true;
  def.throttleOff = true;
  return def;
}

std::unique_ptr<net::ClientTransport> connectVoiceRelay(const std::string& host, int port) {
  return std::make_unique<net::EnetClientTransport>(voiceRelayLinkDef(host, static_cast<uint16_t>(port)));
}

}  // namespace kop::comms
