/*
 * Catches one browser redirect on a local HTTP server and lets the caller pick it up by polling.
 * The constructor binds a free port and starts the server thread; the request handler stores the
 * matching address, and poll() moves it out under the same mutex. stop() ends the thread and is
 * called again by the destructor. randomState() makes a value to send along, and queryParameter()
 * reads fields out of an address.
 */
#include "account/redirect_listener.h"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace kop::account {

struct RedirectListener::Impl {
  std::string state;
  httplib::Server server;
  std::thread thread;
  int port = -1;
  std::mutex mutex;
  std::optional<std::string> arrived;
  std::atomic<bool> taken{false};
};

namespace {

constexpr const char* kDonePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kopratu</title></head>"
    "<body><p>You are signed in. You can close this page and return to the game.</p></body></html>";

// Compares the contents in a time that does not depend on where they differ; sizes come first
// because sodium_memcmp reads the same number of bytes from both.
bool sameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

RedirectListener::RedirectListener(std::string state) : impl_(std::make_unique<Impl>()) {
  impl_->state = std::move(state);
  Impl* self = impl_.get();
  self->server.Get("/callback", [self](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (self->taken.load() || !sameSecret(req.get_param_value("state"), self->state) ||
        req.get_param_value("code").empty()) {
      res.status = 400;
      res.set_content("This sign-in answer is not expected.", "text/plain");
      return;
    }
    // Two matching requests can both pass the check above on different server threads; the
    // exchange lets just one of them store its address.
    if (self->taken.exchange(true)) {
      res.status = 400;
      return;
    }
    {
      std::lock_guard lock(self->mutex);
      self->arrived = "http://127.0.0.1:" + std::to_string(self->port) + req.target;
    }
    res.set_content(kDonePage, "text/html; charset=utf-8");
  });
  // One request per connection: stop() waits for open connections, and a browser that keeps the connection
  // alive would otherwise hold the game's main loop for the whole keep-alive time.
  self->server.set_keep_alive_max_count(1);
  self->server.set_keep_alive_timeout(1);
  // Bound here rather than on the thread, so redirectUri() is usable once the constructor returns;
  // without a port no thread starts.
  self->port = self->server.bind_to_any_port("127.0.0.1");
  if (self->port > 0) self->thread = std::thread([self] { self->server.listen_after_bind(); });
}

RedirectListener::~RedirectListener() { stop(); }

bool RedirectListener::listening() const { return impl_->port > 0 && impl_->thread.joinable(); }

std::string RedirectListener::redirectUri() const {
  return impl_->port > 0 ? "http://127.0.0.1:" + std::to_string(impl_->port) + "/callback" : std::string();
}

std::optional<std::string> RedirectListener::poll() {
  std::lock_guard lock(impl_->mutex);
  auto out = std::move(impl_->arrived);
  // Moving out of an optional leaves it engaged, so without the reset the next poll would return a
  // hollow string.
  impl_->arrived.reset();
  return out;
}

void RedirectListener::stop() {
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

std::string randomState() {
  if (sodium_init() < 0) return {};
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string queryParameter(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  std::string query = url.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  std::size_t at = 0;
  while (at <= query.size()) {
    auto end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    auto pair = query.substr(at, end - at);
    auto eq = pair.find('=');
    // For "?code=a%2Fb&state=x#top" and the name "code" this yields "a/b". The first match wins,
    // and a name without '=' gives an empty text, like an absent one.
    if (pair.substr(0, eq) == name)
      return eq == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(eq + 1), true);
    at = end + 1;
  }
  return {};
}

}  // namespace kop::account
