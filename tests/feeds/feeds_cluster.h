#pragma once
// Clients whose feeds come from a feed server on loopback: each client's feed address points at it and its
// feed requests go through a real HTTP client, whose answers arrive in real time, so the helpers here step
// the virtual clock while waiting on the wall clock.
#include <chrono>
#include <thread>

#include "account/cloud/curl_http_client.h"
#include "account/feed_services.h"
#include "feed_server.h"
#include "net/remote_feed.h"
#include "support/client_cluster.h"
#include "support/recording_os.h"

namespace kop::feeds::test {

class FeedsCluster : public kop::test::ClientCluster {
 public:
  FeedsCluster() : ClientCluster(definition()) {}

  // A client whose feeds are on `server`; `prepare` may write preferences before it starts.
  client::ClientContext& add(const std::string& nickname,
                             const std::function<void(client::ClientContext&)>& prepare = {}) {
    return ClientCluster::add(nickname, [&](client::ClientContext& ctx) {
      ctx.settings().setValue("feedsUrl", "http://127.0.0.1:" + std::to_string(server.port()) + "/feeds");
      account::installFeedServices(ctx,
                                   std::make_unique<account::FeedServices>(std::make_unique<account::CurlHttpClient>(1),
                                                                           net::feedCacheDir(ctx.homeDir())));
      if (prepare) prepare(ctx);
    });
  }

  // Steps frames until `done` holds or `seconds` of wall time pass.
  bool waitFor(const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static kop::test::RecordingOs& os(client::ClientContext& ctx) {
    return static_cast<kop::test::RecordingOs&>(ctx.os());
  }

  FeedServer server{1 << 16};

 private:
  static kop::test::ClusterDef definition() {
    kop::test::ClusterDef def;
    def.name = "feeds";
    return def;
  }
};

}  // namespace kop::feeds::test
