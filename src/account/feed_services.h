#pragma once
// The HTTP client and feed copies one client's remote feeds use (game configuration, news, billboards),
// kept for the life of the client and polled once per frame, with what must happen once per run.
//
//   account::installFeedServices(ctx, std::make_unique<account::FeedServices>(std::move(http), cacheDir));
//   auto feed = account::feedServices(ctx).feed(ctx, "news", "newsUrl", "news.json");
//   feed->fetch(validate, done);
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "net/remote_feed.h"
#include "platform/http.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class FeedServices {
 public:
  FeedServices(std::unique_ptr<platform::HttpClient> http, std::filesystem::path cacheDir);
  ~FeedServices();

  // A feed named `name`, at the deployment setting `specificKey` or `fileName` in the feeds folder.
  std::unique_ptr<net::RemoteFeed> feed(client::ClientContext& ctx, const std::string& name,
                                        const std::string& specificKey, const std::string& fileName);
  // A plain request through the same client (a feed's picture).
  platform::HttpClient& http() { return *http_; }
  void poll() { http_->poll(); }

  // The update check runs once per run of the client, whichever menu scene asks first.
  bool configChecked = false;

  // The billboards' picture, kept across map loads: an art reference the renderer reads from the feed copy
  // ("file:<path>?<version>", a new version for each new picture), and its size in pixels.
  struct Picture {
    std::string sprite;
    std::uint32_t width = 0, height = 0;
  };
  Picture billboard;
  int billboardVersion = 0;

 private:
  std::unique_ptr<platform::HttpClient> http_;
  std::filesystem::path cacheDir_;
};

// Makes `services` this client's set; false when one is in use already.
bool installFeedServices(client::ClientContext& ctx, std::unique_ptr<FeedServices> services);
// The client's set; an HTTP client of its own and <home>/feeds when none was installed.
FeedServices& feedServices(client::ClientContext& ctx);

}  // namespace kop::account
