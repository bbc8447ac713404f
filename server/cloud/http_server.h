#pragma once
// The cloud service's HTTP/1.1 server. One event loop owns every connection and reads each request
// whole before a worker sees it, so a client that sends slowly holds a connection slot but never a
// worker. A request's headers and its body each have one deadline (not a time-out per read), and
// connections are capped overall and per client address; a connection over a cap is answered 503 at
// once and closed, so the accept path keeps serving everyone else.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http_message.h"

namespace kop::cloud {

struct HttpLimits {
  int workers = 128;  // threads that run the routes
  int maxConnections = 2048;
  int maxConnectionsPerAddress = 64;
  std::chrono::milliseconds headerTime{10000};  // from waiting for a request to the end of its headers
  std::chrono::milliseconds bodyTime{10000};    // for the whole body
  std::chrono::milliseconds writeTime{10000};   // for the whole answer
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 64 * 1024;
};

class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Fills the answer of a request refused before or outside the routes (404, 413, 431, 400, 500, 503).
  using FailureAnswer = std::function<void(int status, HttpResponse&)>;

  HttpServer(HttpLimits limits, FailureAnswer failureAnswer);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes match the whole path (std::regex); register them all before start() (after listen() is fine).
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void put(const std::string& pattern, Handler handler);
  // Called after every request with its method, the route pattern it matched ("unmatched" when none did)
  // and the answer's status; for the request counters of /metrics. Set before start().
  using Observer = std::function<void(const std::string& method, const std::string& route, int status)>;
  void observe(Observer observer);

  // Binds (port 0: any free port), so port() is known before serving; throws std::runtime_error.
  void listen(const std::string& host, int port);
  // Serves on background threads.
  void start();
  // Closes the port and every connection, letting routes in flight finish; safe to call twice.
  void stop();
  int port() const;

  struct Counters {
    std::size_t open = 0;      // connections now
    std::size_t refused = 0;   // turned away over a cap
    std::size_t timedOut = 0;  // closed at a deadline
  };
  Counters counters() const;

 private:
  friend class HttpConnection;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kop::cloud
