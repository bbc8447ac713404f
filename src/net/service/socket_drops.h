#pragma once
// Datagrams the kernel threw away because a UDP socket's receive buffer was full: the silent loss of a
// saturated server. Read from the kernel's per-socket table (/proc/net/udp and udp6, "drops" column).
#include <cstdint>
#include <optional>
#include <string>

namespace kop::net {

// Drops of the UDP socket bound to `port`; nothing when the table cannot be read or has no such socket.
std::optional<uint64_t> udpSocketDrops(uint16_t port);
// The same, from the text of such a table (for tests).
std::optional<uint64_t> udpSocketDropsIn(const std::string& table, uint16_t port);

}  // namespace kop::net
