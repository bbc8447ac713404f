#pragma once
// Clients for the account tests: each on its own home folder and in-process room hub, with account services
// installed before start (the in-memory fake, or the real cloud service on a loopback port). Frames advance
// a virtual clock; with the real service the loop also gives the HTTP threads a moment between frames.
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "account/account_services.h"
#include "account/login_account.h"
#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/compose/game_content.h"
#include "client/context.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "support/fake_account_services.h"
#include "support/fake_cloud_backend.h"
#include "ui/localisation.h"
#include "ui/text_keys.h"

namespace kop::account::test {

using kop::test::FakeCloudBackend;
using nlohmann::json;

inline std::filesystem::path freshFolder(const std::string& name) {
  static int counter = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("kop-account-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  return dir;
}

// Records every key written, and forwards to the database it wraps.
class CountingDatabase final : public platform::CloudDatabase {
 public:
  explicit CountingDatabase(platform::CloudDatabase& inner) : inner_(inner) {}
  void readRecord(const std::string& id, platform::CloudCallback<std::optional<json>> done) override {
    ++reads;
    inner_.readRecord(id, std::move(done));
  }
  void writeKey(const std::string& id, const std::string& key, const json& value,
                platform::CloudCallback<platform::CloudNothing> done) override {
    writes.push_back(key);
    inner_.writeKey(id, key, value, std::move(done));
  }
  void writeKeys(const std::string& id, const json& values, const json& expected, const std::string& reason,
                 platform::CloudCallback<platform::CloudNothing> done) override {
    for (const auto& [key, value] : values.items()) writes.push_back(key);
    inner_.writeKeys(id, values, expected, reason, std::move(done));
  }
  std::size_t poll() override { return 0; }  // the inner one is polled as the auth service
  int count(const std::string& key) const { return static_cast<int>(std::count(writes.begin(), writes.end(), key)); }

  std::vector<std::string> writes;
  int reads = 0;

 private:
  platform::CloudDatabase& inner_;
};

struct Client {
  std::unique_ptr<client::ClientContext> ctx;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> logs;
  AccountServices* services = nullptr;
  CountingDatabase* counting = nullptr;

  UserDataManager& data() const { return userData(*ctx); }
  LoginManager& login() const { return *ctx->controllers().get<LoginManager>(); }
  LoginAccount& screen() const { return *ctx->controllers().get<LoginAccount>(); }
  engine::World& world() const { return ctx->world(); }
  engine::UiNode* ui(const std::string& path) const { return ctx->world().ui().find(path); }
  bool shown(const std::string& path) const {
    auto* n = ui(path);
    return n && n->visible();
  }
  std::string pref(const std::string& key) const { return ctx->world().prefs().getString(key); }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : net::notifications(*ctx).history)
      out.push_back(n.title.empty() ? n.text : n.title + "|" + n.text);
    return out;
  }
  std::string logText() const {
    std::string all;
    for (const auto& line : logs->last_formatted()) all += line;
    return all;
  }
  bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }
  std::string text(ui::TextKey key) const { return ctx->text().text(key); }
  void op(const std::string& name, const std::vector<std::string>& args = {}) {
    auto st = ctx->world().ops().invoke(name, args);
    ASSERT_TRUE(st.ok) << name << ": " << st.message;
  }
};

class AccountHarness {
 public:
  explicit AccountHarness(std::string name = "t") : home_(freshFolder(name)) {}
  ~AccountHarness() {
    clients.clear();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // A started client. `prepare` runs before start (preferences of an earlier run, ...). With `keepHome` the
  // client reuses the home folder of an earlier client of that name (a restart).
  using ServicesFactory = std::function<std::unique_ptr<AccountServices>(client::ClientContext&)>;
  Client& add(const std::string& name, std::unique_ptr<AccountServices> services,
              const std::function<void(client::ClientContext&)>& prepare = {}) {
    auto shared = std::make_shared<std::unique_ptr<AccountServices>>(std::move(services));
    return add(name, ServicesFactory([shared](client::ClientContext&) { return std::move(*shared); }), prepare);
  }
  Client& add(const std::string& name, const ServicesFactory& services,
              const std::function<void(client::ClientContext&)>& prepare = {}) {
    client::ClientContextDef def;
    def.homeDir = (home_ / name).string();
    def.nickname = name;
    def.logName = name;
    def.network = std::make_unique<net::RoomClient>(hub.createEndpoint());
    def.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    Client c;
    def.content = client::gameContent();
    c.ctx = std::make_unique<client::ClientContext>(std::move(def));
    c.logs = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4000);
    c.ctx->logger()->sinks().push_back(c.logs);
    c.ctx->logger()->set_level(spdlog::level::info);
    auto made = services(*c.ctx);
    c.services = made.get();
    EXPECT_TRUE(installAccountServices(*c.ctx, std::move(made)));
    if (prepare) prepare(*c.ctx);
    c.ctx->start();
    clients.push_back(std::move(c));
    frame();
    return clients.back();
  }

  // The fake with a counting database in front of it.
  std::unique_ptr<AccountServices> fake(FakeCloudBackend& backend, AccountSettings settings = {}) {
    auto s = kop::test::makeFakeAccountServices(backend, std::move(settings));
    auto counting = std::make_unique<CountingDatabase>(*s->database);
    lastCounting = counting.get();
    s->database = counting.get();
    s->ownDatabase = std::move(counting);
    return s;
  }

  void stop(const std::string& name) {
    std::erase_if(clients, [&](const Client& c) { return c.ctx->world().name() == name; });
  }

  void frame() {
    now_ += kFrame;
    hub.advance(now_);
    for (auto& c : clients) c.ctx->frame(static_cast<float>(kFrame));
    if (realTime) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  void run(double seconds) {
    for (double end = now_ + seconds; now_ < end - 1e-9;) frame();
  }
  // Steps until `done` holds; false after `maxSeconds` of game time (and 10 s of real time).
  bool until(const std::function<bool()>& done, double maxSeconds = 20) {
    // The wall-clock cap only ends a wait that can never finish: sign-ins hash passwords against a real cloud,
    // which under the sanitizers on a busy two-core machine takes several seconds.
    auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (double end = now_ + maxSeconds; !done(); frame())
      if (now_ >= end || std::chrono::steady_clock::now() > wallEnd) return false;
    return true;
  }

  static constexpr double kFrame = 1.0 / 60.0;
  net::LocalHub hub;
  std::deque<Client> clients;  // a deque: the references add() returns stay valid
  CountingDatabase* lastCounting = nullptr;
  bool realTime = false;

 private:
  std::filesystem::path home_;
  double now_ = 0;
};

}  // namespace kop::account::test
