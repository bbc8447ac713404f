// Per-socket drop counts from the kernel's UDP tables.
#include "net/service/socket_drops.h"

#include <fstream>
#include <sstream>

namespace kop::net {

std::optional<uint64_t> udpSocketDropsIn(const std::string& table, uint16_t port) {
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // column titles
  std::optional<uint64_t> total;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string slot, local, last, field;
    if (!(row >> slot >> local)) continue;
    auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    unsigned long localPort = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
    if (localPort != port) continue;
    while (row >> field) last = field;  // drops is the last column
    if (last.empty()) continue;
    total = total.value_or(0) + std::strtoull(last.c_str(), nullptr, 10);
  }
  return total;
}

std::optional<uint64_t> udpSocketDrops(uint16_t port) {
  std::optional<uint64_t> total;
  for (const char* path : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::stringstream text;
    text << file.rdbuf();
    if (auto n = udpSocketDropsIn(text.str(), port)) total = total.value_or(0) + *n;
  }
  return total;
}

}  // namespace kop::net
