#pragma once
// Keeps a server loop from turning more often than once per `minTurn`. Each ENet service call visits every
// peer slot of the host (sends, acknowledgements, time-outs), so a loop that wakes for every datagram spends
// its time on turns, not on messages: at 2,000 players a worker woke tens of thousands of times a second.
// Waiting out the rest of a short turn lets the datagrams of that time be read in one go, at a cost of at most
// `minTurn` of latency (far below the stream tick's own wait). A crowd of arrivals needs more than one
// service call per turn (`hasInput`): ENet stops reading the socket at each new connection, and would leave
// the rest in the kernel's buffer until it overflows.
#include <poll.h>

#include <chrono>
#include <thread>

namespace kop::net {

class TurnPacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TurnPacer(Clock::duration minTurn = std::chrono::milliseconds(1)) : minTurn_(minTurn) {}

  // Call at the end of every turn.
  void endTurn() {
    const auto due = began_ + minTurn_;
    if (Clock::now() < due) std::this_thread::sleep_until(due);
    began_ = Clock::now();
  }

  // Whether a datagram waits on the socket now.
  static bool hasInput(int socket) {
    pollfd p{socket, POLLIN, 0};
    return socket >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }

 private:
  Clock::duration minTurn_;
  Clock::time_point began_ = Clock::now();
};

}  // namespace kop::net
