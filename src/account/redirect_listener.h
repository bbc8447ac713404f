#pragma once
// The loopback redirect of a social sign-in: a tiny HTTP server on 127.0.0.1 at a free port that waits for
// the provider page to send the browser back with "code" and "state". It takes one answer only: the first
// request whose state matches ends the wait; requests with another state are refused and do not count.
// The server runs on its own thread; poll() hands the address over on the caller's thread.
#include <memory>
#include <optional>
#include <string>

namespace kop::account {

class RedirectListener {
 public:
  // Starts listening; `state` is the unguessable value the request must carry back.
  explicit RedirectListener(std::string state);
  ~RedirectListener();  // stops the server
  RedirectListener(const RedirectListener&) = delete;
  RedirectListener& operator=(const RedirectListener&) = delete;

  bool listening() const;
  // "http://127.0.0.1:<port>/callback"; empty when the server could not start.
  std::string redirectUri() const;
  // The full address the browser arrived at, once; nullopt until then and after.
  std::optional<std::string> poll();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 32 random bytes as hex, from the system's secure random source.
std::string randomState();

// The value of query parameter `name` in `url`, decoded; empty when absent.
std::string queryParameter(const std::string& url, const std::string& name);

}  // namespace kop::account
