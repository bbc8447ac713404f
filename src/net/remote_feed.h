#pragma once
// One remote JSON feed (news, the game configuration, billboards, redeem codes, bundles) with its last good
// copy kept on disk. A fetch asks the server with the last ETag; a fresh body the caller accepts replaces the
// copy, a 304 answers with the copy, and anything else (no answer, an error status, a body over the cap, a
// body the caller refuses) falls back to the copy, logging why.
//
//   RemoteFeed feed(http, ctx.homeDir() + "/feeds", "news", feedUrl(ctx.settings(), "newsUrl", "news.json"));
//   feed.fetch([](const std::string& body) -> std::optional<std::string> { return parseError(body); },
//              [](const FeedResult& r) { if (r.source != FeedResult::Source::None) show(r.body); });
//
// Completions run from the HttpClient's poll(); a feed destroyed before its answer arrives drops it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace spdlog {
class logger;
}
namespace kop::client {
class DeploymentSettings;
}

namespace kop::net {

struct FeedResult {
  enum class Source { Fresh, NotModified, LastGood, None };
  Source source = Source::None;
  std::string body;   // empty for None
  std::string error;  // why the server's answer was not used (LastGood, None)
  bool usable() const { return source != Source::None; }
};

const char* feedSourceName(FeedResult::Source source);  // "Fresh", "NotModified", "LastGood", "None"

class RemoteFeed {
 public:
  // Returns why `body` must not replace the last good copy, or nothing when it may.
  using Validator = std::function<std::optional<std::string>(const std::string& body)>;
  using Completion = std::function<void(const FeedResult&)>;

  static constexpr std::size_t kDefaultMaxBytes = 1 << 20;

  // `name` is the file stem of the copy in `cacheDir` ([A-Za-z0-9._-]); `url` is where the feed lives.
  RemoteFeed(platform::HttpClient& http, std::filesystem::path cacheDir, std::string name, std::string url,
             std::shared_ptr<spdlog::logger> log = nullptr, std::size_t maxBytes = kDefaultMaxBytes);
  ~RemoteFeed();
  RemoteFeed(const RemoteFeed&) = delete;
  RemoteFeed& operator=(const RemoteFeed&) = delete;

  void fetch(Validator validate, Completion done);
  void setTimeout(double seconds) { timeoutSeconds_ = seconds; }
  // The copy kept from an earlier fetch (this run or an earlier one); empty when there is none.
  std::string lastGoodBody() const;
  const std::string& url() const { return url_; }
  bool inFlight() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  platform::HttpClient& http_;
  std::string url_;
  double timeoutSeconds_ = 15;
};

// Where a client keeps its feed copies: <home>/feeds.
std::filesystem::path feedCacheDir(const std::string& clientHome);
// The address of a feed: the deployment setting `specificKey` when set (e.g. "newsUrl"), else
// `feedsUrl` + "/" + `fileName`, `feedsUrl` defaulting to the cloud address + "/feeds".
std::string feedUrl(const client::DeploymentSettings& settings, std::string_view specificKey,
                    std::string_view fileName);
// True for an http:// or https:// address: the only links a feed may make the client open or fetch.
bool isWebAddress(std::string_view url);

}  // namespace kop::net
