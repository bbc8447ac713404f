/*
 * Accepts connections and reads requests on one event loop thread, then hands each whole request
 * to a worker pool that matches the route and runs its handler. The response is posted back to the
 * loop, which writes it and either reads the next request or closes. Connection state and the
 * tables of open connections therefore need no lock, while workers only read the routes and
 * callbacks, which must be in place before start(). The calls go listen(), start(), stop(), and
 * stop() drains both the pool and the loop.
 */
#include "http_server.h"

#include <atomic>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kop::cloud {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct Route {
  std::string method;
  std::regex pattern;
  HttpServer::Handler handler;
  std::string label;  // the pattern as registered, for the request counters
};

std::string str(beast::string_view text) { return {text.data(), text.size()}; }

// Sent whole to a connection over a cap, before it is closed.
const std::string& busyAnswer() {
  // Built on the first refusal and reused; Content-Length is computed, so the message can be
  // edited freely.
  static const std::string answer = [] {
    const std::string body =
        R"({"error":{"code":"busy","message":"The service has too many connections; try again shortly."}})";
    return "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Type: application/json\r\n"
           "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return answer;
}

}  // namespace

class HttpConnection;

// Shared by the server object, the loop thread and the connections, so it outlives handlers still
// running. Queued handlers sit inside io and hold connections that hold this object; stop() breaks
// that cycle by running the loop until it is empty.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  HttpLimits limits;
  FailureAnswer failureAnswer;
  std::vector<Route> routes;
  HttpServer::Observer observer;

  // Touched by the event loop thread only.
  std::map<std::string, int> perAddress;
  // Weak, so the table does not keep a connection alive; the connection's destructor removes its
  // entry.
  std::map<HttpConnection*, std::weak_ptr<HttpConnection>> live;
  bool stopping = false;
  // Atomic because counters() reads them from other threads.
  std::atomic<std::size_t> open{0}, refused{0}, timedOut{0};

  // The hint 1 promises that one thread at a time runs the context; stop() joins the loop thread
  // before it runs io itself.
  net::io_context io{1};
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::steady_timer> acceptRetry;
  std::optional<net::thread_pool> workers;
  std::thread loop;
  int port = 0;

  void accept();
  void admit(tcp::socket socket);
  void release(HttpConnection* connection, const std::string& address);
  void closeAll();
  HttpResponse handle(HttpRequest& request) const;
  HttpResponse route(HttpRequest& request, const std::string** label) const;
  HttpResponse failure(int status) const {
    HttpResponse res;
    res.status = status;
    failureAnswer(status, res);
    return res;
  }
};

// Every member is used on the event loop thread only; a worker holds the connection just to hand the
// answer back to that thread.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket, std::string address)
      : server_(std::move(server)), stream_(std::move(socket)), address_(std::move(address)) {}
  // The slot is given back here and not in close(), so a connection counts against the caps until
  // its last handler is gone.
  ~HttpConnection() { server_->release(this, address_); }

  // Pending operations are cancelled and their handlers then run with an error, which may lead
  // back here; a second close is harmless because the errors are ignored.
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  void readNext() {
    // A parser serves one message only. buffer_ is kept, since it may already hold the start of
    // the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.maxHeaderBytes));
    parser_->body_limit(server_->limits.maxBodyBytes);
    // Counts from the start of the wait, so it is also the idle limit of a kept-alive connection.
    stream_.expires_after(server_->limits.headerTime);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

 private:
  void onHeader(beast::error_code ec) {
    if (ec) return onReadError(ec);
    // Replaces the header deadline and covers sending the go-ahead as well as reading the body.
    stream_.expires_after(server_->limits.bodyTime);
    // libcurl asks before sending a body over 1 KiB and would otherwise wait a second for the go-ahead.
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      // Static because the write refers to these bytes until it completes.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                if (error) return self->onReadError(error);
                                self->readBody();
                              });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->onBody(error); });
  }

  // Decides whether the client still gets an answer. A malformed request gets 400, but a client
  // that hung up between requests (end_of_stream) or inside one (partial_message) is just closed.
  // Each answer given here ends the connection, because the rest of the stream can no longer be
  // split into requests.
  void onReadError(beast::error_code ec) {
    if (ec == beast::error::timeout) {
      ++server_->timedOut;
      return;  // the stream is already closed
    }
    if (ec == http::error::body_limit) return answer(server_->failure(413), false);
    if (ec == http::error::header_limit) return answer(server_->failure(431), false);
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return answer(server_->failure(400), false);
    close();
  }

  void onBody(beast::error_code ec) {
    if (ec) return onReadError(ec);
    auto message = parser_->release();
    const bool keepAlive = message.keep_alive();
    auto request = std::make_shared<HttpRequest>();
    request->method = str(message.method_string());
    const std::string target = str(message.target());
    const std::string_view targetView = target;
    const auto query = target.find('?');
    // Split at '?' before decoding, so an encoded one stays in the path: "/a%3Fb?x=1" gives the
    // path "/a?b" and the parameter x = 1.
    request->path = decodeUrlPath(targetView.substr(0, query));
    if (query != std::string_view::npos) request->params = parseUrlEncoded(targetView.substr(query + 1));
    for (const auto& field : message) request->headers.emplace_back(str(field.name_string()), str(field.value()));
    request->body = std::move(message.body());
    // A prefix test, so "; charset=utf-8" may follow. Form fields go behind the query's, so
    // param() returns the query's value when both have the name.
    if (request->header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
      for (auto& p : parseUrlEncoded(request->body)) request->params.push_back(std::move(p));
    request->remoteAddress = address_;
    // The read deadline must not fire while a worker runs the route.
    stream_.expires_never();
    // No read is pending while the route runs, so requests sent back to back on one connection are
    // answered in order. The lambda is mutable so that self can be moved out of it.
    net::post(*server_->workers, [self = shared_from_this(), request, keepAlive]() mutable {
      auto response = std::make_shared<HttpResponse>(self->server_->handle(*request));
      // Fetched before self is moved away below.
      auto executor = self->stream_.get_executor();
      // Moved, so the last reference is always dropped on the loop thread.
      net::post(executor, [self = std::move(self), response, keepAlive] { self->answer(*response, keepAlive); });
    });
  }

  void answer(const HttpResponse& response, bool keepAlive) {
    if (server_->stopping) return close();
    // The write refers to the message until it completes, so the handler shares ownership of it.
    auto out = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), 11);
    // insert() keeps repeated names, while set() below replaces, so contentType wins over a
    // Content-Type in the list.
    for (const auto& [name, value] : response.headers) out->insert(name, value);
    if (!response.contentType.empty()) out->set(http::field::content_type, response.contentType);
    out->body() = response.body;
    out->keep_alive(keepAlive);
    // Derives Content-Length from the body, so it has to follow the body's assignment.
    out->prepare_payload();
    stream_.expires_after(server_->limits.writeTime);
    http::async_write(stream_, *out, [self = shared_from_this(), out, keepAlive](beast::error_code ec, std::size_t) {
      if (ec == beast::error::timeout) ++self->server_->timedOut;
      if (ec || !keepAlive) return self->close();
      self->readNext();
    });
  }

  std::shared_ptr<HttpServer::Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string address_;
};

void HttpServer::Impl::accept() {
  acceptor->async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    // No new accept is queued once stopping, which lets the loop run out of work.
    if (ec == net::error::operation_aborted || self->stopping) return;
    if (ec) {
      // Out of descriptors or similar: try again shortly instead of spinning.
      self->acceptRetry->expires_after(std::chrono::milliseconds(50));
      self->acceptRetry->async_wait([self](beast::error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    self->admit(std::move(socket));
    self->accept();
  });
}

void HttpServer::Impl::admit(tcp::socket socket) {
  beast::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  // The peer has already gone; nothing is counted yet, and the socket closes with its destructor.
  if (ec) return;
  std::string address = remote.address().to_string();
  // Creates the entry at 0 when the address is new. With the default cap of 64, the 65th
  // simultaneous connection finds 64 here and is refused.
  int& fromThere = perAddress[address];
  if (open >= static_cast<std::size_t>(limits.maxConnections) || fromThere >= limits.maxConnectionsPerAddress) {
    // Refused by the overall cap: drop the entry just created, so the map holds only addresses
    // with open connections.
    if (fromThere == 0) perAddress.erase(address);
    ++refused;
    // A short answer fits the fresh socket's send buffer, so this never waits.
    socket.non_blocking(true, ec);
    socket.send(net::buffer(busyAnswer()), 0, ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
    return;
  }
  ++fromThere;
  ++open;
  socket.set_option(tcp::no_delay(true), ec);  // small JSON answers must not wait for delayed ACKs
  auto connection = std::make_shared<HttpConnection>(shared_from_this(), std::move(socket), std::move(address));
  live[connection.get()] = connection;
  // Needs shared_from_this(), so the constructor could not do it. From here on the pending read's
  // handler keeps the connection alive.
  connection->readNext();
}

void HttpServer::Impl::closeAll() {
  // Set before anything is closed, so handlers that run afterwards neither accept nor answer.
  stopping = true;
  beast::error_code ignored;
  acceptor->close(ignored);
  acceptRetry->cancel();
  for (auto& [raw, weak] : live)
    if (auto connection = weak.lock()) connection->close();
}

void HttpServer::Impl::release(HttpConnection* connection, const std::string& address) {
  live.erase(connection);
  --open;
  auto it = perAddress.find(address);
  if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

// Runs on a worker thread, as do the route handler and the observer, so both must cope with
// concurrent calls.
HttpResponse HttpServer::Impl::handle(HttpRequest& request) const {
  if (!observer) return route(request, nullptr);
  const std::string* label = nullptr;
  HttpResponse response = route(request, &label);
  observer(request.method, label ? *label : std::string("unmatched"), response.status);
  return response;
}

// The first route in registration order that fits both path and method wins. A path known only
// under another method gives 405, an unknown one 404.
HttpResponse HttpServer::Impl::route(HttpRequest& request, const std::string** label) const {
  bool pathKnown = false;
  for (const auto& route : routes) {
    std::smatch match;
    if (!std::regex_match(request.path, match, route.pattern)) continue;
    pathKnown = true;
    if (route.method != request.method) continue;
    // Set before the handler runs, so a request that throws is still counted under its route. The
    // pointer stays valid because routes do not change while serving.
    if (label) *label = &route.label;
    request.matches.assign(match.begin(), match.end());
    HttpResponse response;
    try {
      route.handler(request, response);
    } catch (const std::exception& e) {
      spdlog::error("cloud server: request failed: {}", e.what());
      return failure(500);
    }
    return response;
  }
  return failure(pathKnown ? 405 : 404);
}

HttpServer::HttpServer(HttpLimits limits, FailureAnswer failureAnswer) : impl_(std::make_shared<Impl>()) {
  impl_->limits = limits;
  impl_->failureAnswer = std::move(failureAnswer);
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::get(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler), pattern});
}
void HttpServer::post(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler), pattern});
}
void HttpServer::put(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"PUT", std::regex(pattern), std::move(handler), pattern});
}

void HttpServer::observe(Observer observer) { impl_->observer = std::move(observer); }

void HttpServer::listen(const std::string& host, int port) {
  auto& m = *impl_;
  if (m.acceptor) throw std::runtime_error("HTTP server already listening");
  beast::error_code ec;
  tcp::resolver resolver(m.io);
  const auto found = resolver.resolve(host.empty() ? "0.0.0.0" : host, std::to_string(port), ec);
  if (ec || found.empty()) throw std::runtime_error("cannot resolve " + host);
  // Only the first resolved address is bound.
  const tcp::endpoint where = found.begin()->endpoint();
  m.acceptor.emplace(m.io);
  m.acceptor->open(where.protocol(), ec);
  // Each step runs only if the ones before it worked, so ec keeps the first failure. The option
  // must precede bind() to have an effect on it.
  if (!ec) m.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor->bind(where, ec);
  if (!ec) m.acceptor->listen(1024, ec);  // many players arrive at once after a match
  if (ec) {
    // Lets listen() be called again after a failure.
    m.acceptor.reset();
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
  }
  // Asked of the socket, because port 0 leaves the choice to the system.
  m.port = m.acceptor->local_endpoint().port();
}

void HttpServer::start() {
  auto& m = *impl_;
  if (!m.acceptor) throw std::runtime_error("HTTP server started before listen()");
  if (m.workers) throw std::runtime_error("HTTP server already started");
  m.acceptRetry.emplace(m.io);
  m.workers.emplace(static_cast<std::size_t>(std::max(1, m.limits.workers)));
  // Queued before the thread starts; without pending work io.run() would return at once.
  m.accept();
  m.loop = std::thread([impl = impl_] { impl->io.run(); });
}

void HttpServer::stop() {
  auto& m = *impl_;
  if (!m.acceptor) return;
  if (!m.workers) return m.acceptor.reset();  // bound, never served
  // Posted, because the connection table and the stopping flag belong to the loop thread.
  net::post(m.io, [impl = impl_] { impl->closeAll(); });
  // Routes in flight finish and hand their answers to the loop, which closes instead of answering.
  m.workers->join();
  if (m.loop.joinable()) m.loop.join();
  // The loop may have run dry before the last worker handed its connection back.
  m.io.restart();
  m.io.run();
  m.acceptor.reset();
  m.workers.reset();
}

int HttpServer::port() const { return impl_->port; }

HttpServer::Counters HttpServer::counters() const {
  return {impl_->open.load(), impl_->refused.load(), impl_->timedOut.load()};
}

}  // namespace kop::cloud
