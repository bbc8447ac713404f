#include "cloud_server.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include "auth_service.h"
#include "browser_forms.h"
#include "form_guard.h"
#include "http_json.h"
#include "routes.h"
#include "secrets.h"
#include "sqlite_profile_store.h"
#include "webshop_service.h"

namespace kop::cloud {

struct CloudServer::Impl {
  CloudServerConfig config;
  std::shared_ptr<const Clock> clock;
  std::unique_ptr<SqliteProfileStore> profiles;
  std::unique_ptr<WebShopService> shop;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<FormGuard> formGuard;
  std::unique_ptr<BrowserForms> forms;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;
};

CloudServer::CloudServer(CloudServerConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
  impl_->clock = impl_->config.clock ? impl_->config.clock : std::make_shared<SystemClock>();
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::start() {
  auto& m = *impl_;
  if (m.http) throw std::runtime_error("cloud server already started");
  initSecrets();
  const auto& settings = m.config.settings;
  std::filesystem::create_directories(m.config.dataDir);

  auto http = std::make_unique<httplib::Server>();
  const int threads = settings.httpThreads;
  http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http->set_payload_max_length(settings.maxBodyBytes);
  http->set_keep_alive_max_count(100000);
  http->set_keep_alive_timeout(5);
  http->set_tcp_nodelay(true);  // small JSON answers must not wait for delayed ACKs
  http->set_read_timeout(10, 0);
  http->set_write_timeout(10, 0);
  // Failures httplib answers itself (unknown path, oversized body) get the same JSON shape.
  http->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 413)
      sendError(res, failure(413, "too_large", "The request body is larger than this service accepts."));
    else if (res.status == 404)
      sendError(res, failure(404, "not_found", "There is nothing at this address."));
    else
      sendError(res, failure(res.status, "bad_request", "The request was refused."));
    return httplib::Server::HandlerResponse::Handled;
  }));
  http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      spdlog::error("cloud server: request failed: {}", e.what());
    } catch (...) {
    }
    sendError(res, failure(500, "server_error", "The service failed to handle the request."));
  });

  // The library listens with a backlog of 5, which drops connections when many players
  // arrive at once; the listening socket is kept here to raise it after binding.
  int listenSocket = -1;
  http->set_socket_options([&listenSocket](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket = sock;
  });
  const int bound = m.config.port == 0 ? http->bind_to_any_port(m.config.host)
                                       : (http->bind_to_port(m.config.host, m.config.port) ? m.config.port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on " + m.config.host + ":" + std::to_string(m.config.port));
  m.port = bound;
  if (listenSocket >= 0) ::listen(listenSocket, 1024);

  std::string base = settings.publicBaseUrl.empty() ? baseUrl() : settings.publicBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  m.profiles = std::make_unique<SqliteProfileStore>(m.config.dataDir / "profiles.db");
  m.shop = std::make_unique<WebShopService>(m.config.dataDir / "webshop.db", settings, *m.clock, base);
  WebShopService* shop = m.shop.get();
  // Both services live in this process, so the social proof is checked by a direct call.
  m.auth = std::make_unique<AuthService>(
      m.config.dataDir / "auth.db", settings, *m.clock,
      [shop](const std::string& token) -> std::optional<WebShopIdentity> {
        auto who = shop->userInfo(token);
        if (!who.ok()) return std::nullopt;
        return who.value();
      },
      [shop](const WebShopIdentity& who, const std::string& password) {
        return shop->passwordMatches(who.username, password);
      });

  addAuthRoutes(*http, *m.auth);
  addProfileRoutes(*http, *m.auth, *m.profiles, settings);
  addWebShopRoutes(*http, *m.shop, settings);
  std::string formSecret = settings.formSecret;
  if (formSecret.empty()) {
    formSecret = randomToken();
    spdlog::info("cloud server: formSecret is not set; web forms opened before a restart will need a reload");
  }
  m.formGuard = std::make_unique<FormGuard>(std::move(formSecret), *m.clock, settings.formTokenSeconds);
  m.forms = std::make_unique<BrowserForms>(*m.formGuard, base.rfind("https://", 0) == 0);
  addWebShopPageRoutes(*http, *m.shop, settings, *m.forms);

  m.http = std::move(http);
  m.thread = std::thread([srv = m.http.get()] { srv->listen_after_bind(); });
  // httplib ignores stop() until its loop runs, so start() returns only once it does.
  while (!m.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  spdlog::info("cloud server listening on {}:{}", m.config.host, m.port);
}

void CloudServer::stop() {
  auto& m = *impl_;
  if (!m.http) return;
  m.http->stop();
  if (m.thread.joinable()) m.thread.join();
  m.http.reset();
  m.forms.reset();
  m.formGuard.reset();
  m.auth.reset();
  m.shop.reset();
  m.profiles.reset();
}

int CloudServer::port() const { return impl_->port; }

std::string CloudServer::baseUrl() const {
  const auto& host = impl_->config.host;
  const bool anyHost = host == "0.0.0.0" || host.empty();
  return "http://" + (anyHost ? std::string("127.0.0.1") : host) + ":" + std::to_string(impl_->port);
}

}  // namespace kop::cloud
