#pragma once
// A cloud server on a free loopback port with its own data folder and a hand-moved clock,
// plus a raw HTTP client for the tests that look at status codes and bodies.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "cloud/cloud_server.h"
#include "support/browser_form.h"

namespace kop::cloud::test {

using nlohmann::json;

inline std::filesystem::path freshDataDir(const std::string& name) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("kop_cloud_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  return dir;
}

inline CloudSettings testSettings() {
  CloudSettings s;
  s.passwordHashStrength = PasswordHashStrength::Minimum;
  s.throttleFreeSignUpsPerAddress = 1000;  // the suites make many accounts from loopback
  s.operatorToken = "operator-secret-for-tests";
  s.allowedRedirectUris = {"kopratu://signin"};
  return s;
}

// The path and query of a full address: mail links point at the service's public URL.
inline std::string pathOf(const std::string& url) {
  auto scheme = url.find("://");
  auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

struct Answer {
  int status = 0;
  json body;
  std::string text;
  std::string header(const char* name) const { return headers.count(name) ? headers.at(name) : std::string(); }
  std::map<std::string, std::string> headers;
  std::string code() const {
    return body.is_object() && body.contains("error") ? body["error"].value("code", std::string()) : std::string();
  }
};

class CloudFixture : public ::testing::Test {
 protected:
  void SetUp() override { startServer(testSettings()); }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(dataDir_);
  }

  void startServer(CloudSettings settings) {
    server_.reset();
    if (dataDir_.empty()) dataDir_ = freshDataDir("t");
    CloudServerConfig config;
    config.dataDir = dataDir_;
    config.port = 0;
    config.settings = std::move(settings);
    if (config.settings.cloudDb.empty()) config.settings.cloudDb = cloudDb_;
    config.clock = clock_;
    server_ = std::make_unique<CloudServer>(config);
    server_->start();
  }

  Answer call(const std::string& method, const std::string& path, const std::string& body = "",
              httplib::Headers headers = {}, const char* type = "application/json") {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_connection_timeout(5);
    httplib::Result r = method == "GET"    ? client.Get(path.c_str(), headers)
                        : method == "PUT"  ? client.Put(path.c_str(), headers, body, type)
                        : method == "POST" ? client.Post(path.c_str(), headers, body, type)
                                           : client.Delete(path.c_str(), headers);
    return answerOf(r);
  }
  static Answer answerOf(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.text = r->body;
    a.body = json::parse(r->body, nullptr, false);
    for (const auto& [k, v] : r->headers) a.headers[k] = v;
    return a;
  }
  Answer post(const std::string& path, const json& body, httplib::Headers headers = {}) {
    return call("POST", path, body.dump(), std::move(headers));
  }
  static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  // Signs up and returns the session body (user, accessToken, refreshToken).
  json signUp(const std::string& email, const std::string& password = "secret-pw") {
    auto a = post("/auth/signup", {{"email", email}, {"password", password}});
    EXPECT_EQ(a.status, 201) << a.text;
    return a.body;
  }

  // Registers a confirmed web shop account and returns a token from its sign-in.
  std::string webShopAccount(const std::string& username, const std::string& email,
                             const std::string& password = "shop-pass") {
    EXPECT_EQ(post("/webshop/register", {{"username", username}, {"password", password}, {"email", email}}).status,
              201);
    auto link = latestMail()["link"].get<std::string>();
    EXPECT_EQ(link.rfind(server_->baseUrl() + "/", 0), 0u) << "mail links lead to this server: " << link;
    EXPECT_EQ(call("GET", pathOf(link)).status, 200);
    auto a = post("/webshop/login", {{"username", username}, {"password", password}, {"rememberMe", true}});
    EXPECT_EQ(a.status, 200) << a.text;
    return a.body.value("access_token", std::string());
  }

  // Runs the provider page and the code exchange; returns a web shop token.
  std::string socialToken(const std::string& provider, const std::string& email) {
    auto code = socialCode(provider, email, "http://127.0.0.1:9/cb");
    auto a = post("/webshop/token", {{"code", code}, {"redirect_uri", "http://127.0.0.1:9/cb"}});
    EXPECT_EQ(a.status, 200) << a.text;
    return a.body.value("access_token", std::string());
  }

  std::string socialCode(const std::string& provider, const std::string& email, const std::string& redirect) {
    httplib::Client client("127.0.0.1", server_->port());
    const auto path = "/webshop/social/" + provider + "/authorize";
    auto r = kop::test::sendForm(client, path + "?redirect_uri=" + httplib::detail::encode_query_param(redirect), path,
                                 "email=" + httplib::detail::encode_query_param(email) +
                                     "&redirect_uri=" + httplib::detail::encode_query_param(redirect) + "&state=xyz");
    auto a = answerOf(r);
    EXPECT_EQ(a.status, 302) << a.text;
    auto location = a.header("Location");
    auto at = location.find("code=");
    EXPECT_NE(at, std::string::npos) << location;
    if (at == std::string::npos) return {};
    auto end = location.find('&', at);
    return httplib::detail::decode_url(location.substr(at + 5, end - at - 5), false);
  }

  json latestMail() {
    auto a = call("GET", "/webshop/outbox?limit=1", "", bearer("operator-secret-for-tests"));
    EXPECT_EQ(a.status, 200) << a.text;
    return a.body["mails"].empty() ? json::object() : a.body["mails"][0];
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::filesystem::path dataDir_;
  std::unique_ptr<CloudServer> server_;
  std::string cloudDb_;  // set before SetUp: the profiles go to that PostgreSQL database
};

}  // namespace kop::cloud::test
