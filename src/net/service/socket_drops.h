#pragma once
// Datagrams the kernel threw away because a UDP socket's receive buffer was full: the silent loss of a
// saturated server. Read from the socket itself (SO_MEMINFO), a constant cost however many sockets the machine
// has, so it can be read as often as the server's figures are refreshed.
#include <cstdint>
#include <optional>
#include <span>

namespace kop::net {

// Drops of the socket `fd` since it was opened; nothing when the kernel does not tell.
std::optional<uint64_t> udpSocketDrops(int fd);
// The sum over several sockets (the workers'); nothing when none tells.
std::optional<uint64_t> udpSocketDrops(std::span<const int> fds);

}  // namespace kop::net
