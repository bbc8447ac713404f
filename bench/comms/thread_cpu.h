#pragma once
// CPU time one thread has used, for benchmarks that measure a relay thread among load threads.
#include <pthread.h>
#include <time.h>

namespace kop::bench {

inline double threadCpuSeconds(pthread_t thread) {
  clockid_t id;
  if (pthread_getcpuclockid(thread, &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace kop::bench
