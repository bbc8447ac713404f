#pragma once
// Asynchronous HTTP client. send() returns at once; worker threads do the transfer and
// queue the result; poll() runs the completions of finished requests on the caller's
// thread (the game's main loop), so game code never sees another thread.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kop::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  double timeoutSeconds = 15.0;
  // Largest answer body taken; a longer one ends the transfer as an error (status 0). 0: no cap. Remote
  // feeds set one, so a hostile or broken server cannot fill the client's memory.
  std::size_t maxResponseBytes = 0;
};

struct HttpResponse {
  int status = 0;  // 0: no answer came; `error` says why
  std::vector<HttpHeader> headers;
  std::string body;
  std::string error;

  bool answered() const { return status != 0; }
  bool success() const { return status >= 200 && status < 300; }
  // First header of that name, compared without regard to case; empty when absent.
  std::string header(std::string_view name) const {
    auto same = [](std::string_view a, std::string_view b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
      });
    };
    for (const auto& h : headers)
      if (same(h.name, name)) return h.value;
    return {};
  }
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual void send(HttpRequest request, HttpCompletion done) = 0;
  // Runs the completions of every request finished so far; returns how many ran.
  virtual std::size_t poll() = 0;
  // Requests sent whose completion has not run yet.
  virtual std::size_t pending() const = 0;
};

}  // namespace kop::platform
