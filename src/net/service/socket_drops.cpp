// Per-socket drop counts, from the kernel's memory figures of the socket.
#include "net/service/socket_drops.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace kop::net {

std::optional<uint64_t> udpSocketDrops(int fd) {
  if (fd < 0) return std::nullopt;
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof info;
  // The kernel writes back the length it filled; an array that stops before the drops entry counts
  // as no answer, not as zero drops.
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &size) != 0 || size <= SK_MEMINFO_DROPS * sizeof(uint32_t))
    return std::nullopt;
  return info[SK_MEMINFO_DROPS];
}

std::optional<uint64_t> udpSocketDrops(std::span<const int> fds) {
  // Stays empty until one socket answers, so a sum of zero differs from silence.
  std::optional<uint64_t> total;
  for (int fd : fds)
    if (auto n = udpSocketDrops(fd)) total = total.value_or(0) + *n;
  return total;
}

}  // namespace kop::net
