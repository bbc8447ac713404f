// The cheapest relay there can be, as a yardstick for the real ones: one thread on one UDP socket that reads
// every datagram (recvmmsg) and sends datagrams back to their senders (sendmmsg), with no logic, no protocol
// and no allocation. Whatever a relay of the same datagram rates costs beyond this thread's CPU share is its
// own; what this thread costs is the kernel's, which no relay code can take away.
//
// Clients (their own threads, not measured) send --in datagrams a second spread over --peers sockets and read
// what comes back, looking every 0.5 ms rather than waiting on their sockets. The relay either sleeps to the next tick
// and drains the socket then (--tick-ms T, as a relay that batches per tick does: --out datagrams a second leave per
// tick, one sendmmsg per 64), or wakes per arrival and answers each read at once (--tick-ms 0, --out/--in datagrams per
// datagram read).
//
//   kopratu-udp-floor [--in 50000] [--out 50000] [--tick-ms 20] [--bytes-in 80] [--bytes-out 200]
//                     [--peers 1000] [--threads 4] [--seconds 5]
//   voice, 100 rooms of 10 talkers:    --in 50000 --out 50000 --tick-ms 20 --bytes-in 80 --bytes-out 600
//   room service, 1,000 players:       --in 20000 --out 20000 --tick-ms 50 --bytes-in 60 --bytes-out 200
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "thread_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  double in = 50000, out = 50000;
  int tickMs = 20;
  int bytesIn = 80, bytesOut = 200;
  int peers = 1000, threads = 4;
  int seconds = 5;
};

double numberAfter(int argc, char** argv, const char* name, double fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
  return fallback;
}

Options parse(int argc, char** argv) {
  Options o;
  o.in = numberAfter(argc, argv, "--in", o.in);
  o.out = numberAfter(argc, argv, "--out", o.out);
  o.tickMs = int(numberAfter(argc, argv, "--tick-ms", o.tickMs));
  o.bytesIn = std::clamp(int(numberAfter(argc, argv, "--bytes-in", o.bytesIn)), 1, 1400);
  o.bytesOut = std::clamp(int(numberAfter(argc, argv, "--bytes-out", o.bytesOut)), 1, 1400);
  o.peers = std::max(1, int(numberAfter(argc, argv, "--peers", o.peers)));
  o.threads = std::clamp(int(numberAfter(argc, argv, "--threads", o.threads)), 1, o.peers);
  o.seconds = std::max(1, int(numberAfter(argc, argv, "--seconds", o.seconds)));
  return o;
}

using kop::bench::threadCpuSeconds;

int loopbackSocket(int receiveBytes) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

sockaddr_in addressOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return a;
}

struct Counters {
  std::atomic<uint64_t> in{0}, out{0};
};

// One socket's worth of mmsg headers, reused for every call.
class Batch {
 public:
  static constexpr int kSize = 64;
  explicit Batch(int bytes) : data_(size_t(kSize) * size_t(bytes)), bytes_(bytes) {
    for (int i = 0; i < kSize; ++i) {
      iov_[i] = {data_.data() + size_t(i) * size_t(bytes), size_t(bytes)};
      msgs_[i].msg_hdr.msg_iov = &iov_[i];
      msgs_[i].msg_hdr.msg_iovlen = 1;
      msgs_[i].msg_hdr.msg_name = &addresses_[i];
      msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }
  }
  int receive(int fd) {
    for (auto& m : msgs_) m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    return recvmmsg(fd, msgs_, kSize, MSG_DONTWAIT, nullptr);
  }
  sockaddr_in& address(int i) { return addresses_[i]; }
  // Sends the first n entries, each to its address; a full socket buffer drops the rest, as UDP does.
  int send(int fd, int n) {
    for (int i = 0; i < n; ++i) iov_[i].iov_len = size_t(bytes_);
    int sent = sendmmsg(fd, msgs_, unsigned(n), 0);
    return sent < 0 ? 0 : sent;
  }

 private:
  std::vector<char> data_;
  int bytes_;
  iovec iov_[kSize]{};
  mmsghdr msgs_[kSize]{};
  sockaddr_in addresses_[kSize]{};
};

// The relay thread. Tick mode keeps the senders of the tick's datagrams and answers them in turn (as many
// datagrams as --out asks per tick); poll mode answers each read at once.
void relay(int fd, const Options& o, Counters& c, const std::atomic<bool>& stop) {
  Batch in(std::max(o.bytesIn, 1400)), out(o.bytesOut);
  const double outPerIn = o.in > 0 ? o.out / o.in : 0;
  double owed = 0;  // datagrams out not sent yet (fractions carried over)
  std::vector<sockaddr_in> senders;
  auto answer = [&](int count) {
    // Out go `count` datagrams, to the senders seen, round robin (one sendmmsg per 64).
    for (int done = 0; done < count && !senders.empty();) {
      int n = std::min(count - done, Batch::kSize);
      for (int i = 0; i < n; ++i) out.address(i) = senders[size_t(done + i) % senders.size()];
      c.out += uint64_t(out.send(fd, n));
      done += n;
    }
  };
  auto next = Clock::now();
  while (!stop) {
    if (o.tickMs > 0) {
      next += std::chrono::milliseconds(o.tickMs);
      std::this_thread::sleep_until(next);
      senders.clear();
      for (int got; (got = in.receive(fd)) > 0;) {
        c.in += uint64_t(got);
        for (int i = 0; i < got; ++i) senders.push_back(in.address(i));
      }
      owed += double(o.out) * o.tickMs / 1000.0;
      int count = int(owed);
      owed -= count;
      answer(count);
    } else {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int got = in.receive(fd);
      if (got <= 0) continue;
      c.in += uint64_t(got);
      senders.assign(&in.address(0), &in.address(0) + got);
      owed += got * outPerIn;
      int count = int(owed);
      owed -= count;
      answer(count);
    }
  }
}

// One client thread: its share of the sockets, each sending its share of --in at its own phase, all reading
// what comes back (epoll, so a thread of 250 sockets touches only the ready ones).
void clients(const std::vector<int>& fds, const sockaddr_in& relayAddress, const Options& o,
             std::atomic<uint64_t>& received, const std::atomic<bool>& stop) {
  int ep = epoll_create1(0);
  for (size_t i = 0; i < fds.size(); ++i) {
    epoll_event e{EPOLLIN, {}};
    e.data.u32 = uint32_t(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &e);
  }
  std::vector<char> payload(size_t(o.bytesIn), 'v'), sink(2048);
  const double perSocket = o.in / o.peers;  // datagrams a second each
  const auto period = std::chrono::duration<double>(perSocket > 0 ? 1 / perSocket : 1e9);
  std::vector<Clock::time_point> due(fds.size());
  const auto start = Clock::now();
  for (size_t i = 0; i < fds.size(); ++i)
    due[i] = start + std::chrono::duration_cast<Clock::duration>(period * (double(i) / double(fds.size())));
  epoll_event ready[64];
  while (!stop) {
    // Sleep, then look: a thread blocked on its sockets would make every delivery wake it, and on loopback
    // that wake-up is charged to the relay's send. Clients elsewhere cost the relay no wake-up at all.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    int n = epoll_wait(ep, ready, 64, 0);
    for (int k = 0; k < n; ++k)
      while (recv(fds[ready[k].data.u32], sink.data(), sink.size(), MSG_DONTWAIT) > 0) ++received;
    const auto now = Clock::now();
    if (perSocket <= 0) continue;
    const auto step = std::chrono::duration_cast<Clock::duration>(period);
    for (size_t i = 0; i < fds.size(); ++i) {
      // A socket that fell more than 5 ms behind (the thread was not scheduled) skips them, not bursts.
      if (now - due[i] > std::chrono::milliseconds(5)) due[i] = now;
      for (; due[i] <= now; due[i] += step)
        sendto(fds[i], payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&relayAddress),
               sizeof relayAddress);
    }
  }
  close(ep);
}

std::string loadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one;
  f >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const int relayFd = loopbackSocket(8 << 20);
  if (relayFd < 0) {
    std::perror("relay socket");
    return 1;
  }
  const sockaddr_in relayAddress = addressOf(relayFd);
  std::vector<std::vector<int>> groups(size_t(o.threads));
  for (int i = 0; i < o.peers; ++i) {
    int fd = loopbackSocket(256 << 10);
    if (fd < 0) {
      std::perror("client socket");
      return 1;
    }
    groups[size_t(i % o.threads)].push_back(fd);
  }

  Counters counters;
  std::atomic<uint64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread relayThread([&] { relay(relayFd, o, counters, stop); });
  std::vector<std::thread> clientThreads;
  for (auto& g : groups) clientThreads.emplace_back([&, fds = &g] { clients(*fds, relayAddress, o, received, stop); });

  std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up: every socket sending at its phase
  const uint64_t in0 = counters.in, out0 = counters.out, got0 = received;
  const double cpu0 = threadCpuSeconds(relayThread.native_handle());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const double cpu = threadCpuSeconds(relayThread.native_handle()) - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double in = double(counters.in - in0) / wall, out = double(counters.out - out0) / wall;
  const double got = double(received - got0) / wall;
  stop = true;
  relayThread.join();
  for (auto& t : clientThreads) t.join();
  for (auto& g : groups)
    for (int fd : g) close(fd);
  close(relayFd);

  if (o.tickMs > 0)
    std::printf("relay: sleeps %d ms, then drains the socket and sends the tick's datagrams\n", o.tickMs);
  else
    std::printf("relay: wakes per arrival, answers each read at once\n");
  std::printf("datagrams in %.0f/s (%d bytes), out %.0f/s (%d bytes), received back %.0f/s; load average %s\n", in,
              o.bytesIn, out, o.bytesOut, got, loadAverage().c_str());
  std::printf("relay thread: %.3f CPU-s over %.3f s = %.1f %% of one core, %.2f us per datagram in or out\n", cpu, wall,
              100 * cpu / wall, in + out > 0 ? 1e6 * cpu / ((in + out) * wall) : 0.0);
  return 0;
}
