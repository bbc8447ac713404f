#pragma once
// HttpClient on libcurl: a few worker threads, each with its own connection cache, do
// the transfers; finished results wait in a queue until poll().
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace kop::account {

class CurlHttpClient final : public platform::HttpClient {
 public:
  explicit CurlHttpClient(int workers = 4);
  ~CurlHttpClient() override;  // waits for transfers in flight; their completions are dropped

  void send(platform::HttpRequest request, platform::HttpCompletion done) override;
  std::size_t poll() override;
  std::size_t pending() const override;

 private:
  struct Job {
    platform::HttpRequest request;
    platform::HttpCompletion done;
  };
  struct Finished {
    platform::HttpResponse response;
    platform::HttpCompletion done;
  };
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::deque<Finished> finished_;
  std::size_t pending_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kop::account
