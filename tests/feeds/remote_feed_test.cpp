// The client's feed copy against the real feed server on loopback: fresh bodies, 304s with the kept ETag (also
// after a restart of the client), and the last good copy whenever the server's answer cannot be used.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "account/cloud/curl_http_client.h"
#include "client/deployment_settings.h"
#include "feed_server.h"
#include "net/remote_feed.h"

namespace kop::net {
namespace {

using Source = FeedResult::Source;
using feeds::test::FeedServer;

// A returned string is the reason for refusing the body, and nullopt accepts it. Only the first
// character is looked at, so "[" followed by spaces passes here and has to be stopped by the size
// cap instead.
std::optional<std::string> mustBeArray(const std::string& body) {
  if (body.empty() || body.front() != '[') return std::string("not an array");
  return std::nullopt;
}

class RemoteFeedTest : public ::testing::Test {
 protected:
  ~RemoteFeedTest() override { std::filesystem::remove_all(cache_); }

  // Turns the callback into a return value by polling the HTTP client until the answer arrives.
  // The wait is bounded at 500 rounds of 10 ms, about 5 s. After that the expectation fails and an
  // empty result is returned, so the caller's checks still run.
  FeedResult fetch(RemoteFeed& feed) {
    std::optional<FeedResult> got;
    feed.fetch(mustBeArray, [&](const FeedResult& r) { got = r; });
    for (int i = 0; i < 500 && !got; ++i) {
      http_.poll();
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got) << "no answer";
    return got.value_or(FeedResult{});
  }
  // Every feed made here shares the cache directory and the key "news", which is how a later
  // object finds the copy an earlier one stored.
  RemoteFeed feed(const std::string& url, std::size_t maxBytes = RemoteFeed::kDefaultMaxBytes) {
    return RemoteFeed(http_, cache_, "news", url, nullptr, maxBytes);
  }

  FeedServer server_;
  account::CurlHttpClient http_{1};
  std::filesystem::path cache_ = feeds::test::freshDir("cache");
};

TEST_F(RemoteFeedTest, FreshThenNotModifiedAlsoAfterAClientRestart) {
  server_.write("news.json", R"([{"Name":"One"}])");
  {
    auto news = feed(server_.url("news.json"));
    auto first = fetch(news);
    EXPECT_EQ(first.source, Source::Fresh);
    EXPECT_EQ(first.body, R"([{"Name":"One"}])");
    auto second = fetch(news);
    EXPECT_EQ(second.source, Source::NotModified);
    EXPECT_EQ(second.body, R"([{"Name":"One"}])");
  }
  // The first feed object is gone by now. The body is checked before any fetch, so it can only
  // come from the cache directory.
  auto restarted = feed(server_.url("news.json"));
  EXPECT_EQ(restarted.lastGoodBody(), R"([{"Name":"One"}])");
  EXPECT_EQ(fetch(restarted).source, Source::NotModified);

  server_.write("news.json", R"([{"Name":"Two"}])");
  auto edited = fetch(restarted);
  EXPECT_EQ(edited.source, Source::Fresh);
  EXPECT_EQ(edited.body, R"([{"Name":"Two"}])");
}

TEST_F(RemoteFeedTest, UnusableAnswersKeepTheLastGoodCopy) {
  server_.write("news.json", R"([{"Name":"Good"}])");
  // The good body is 17 bytes and fits the cap of 64, while the padded array below is 102 bytes.
  auto news = feed(server_.url("news.json"), 64);
  ASSERT_EQ(fetch(news).source, Source::Fresh);

  struct Case {
    const char* what;
    std::string content;
    std::string url;
  } cases[] = {
      {"malformed", R"({"not":"a list"})", server_.url("news.json")},
      {"over the cap", "[" + std::string(100, ' ') + "]", server_.url("news.json")},
      {"missing", "", server_.url("gone.json")},
      {"not a web address", "", "file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    // Empty content leaves the server's file alone, since the last two rows fail through their
    // address. No row may overwrite the cached copy, because the next row expects to read the same
    // one.
    if (!c.content.empty()) server_.write("news.json", c.content);
    RemoteFeed probe(http_, cache_, "news", c.url, nullptr, 64);
    auto r = fetch(probe);
    EXPECT_EQ(r.source, Source::LastGood) << c.what;
    EXPECT_EQ(r.body, R"([{"Name":"Good"}])") << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  server_.stop();
  auto offline = fetch(news);
  EXPECT_EQ(offline.source, Source::LastGood);
  EXPECT_NE(offline.error.find("unreachable"), std::string::npos) << offline.error;
}

TEST_F(RemoteFeedTest, NothingToShowWithoutAnyCopy) {
  auto news = feed(server_.url("absent.json"));
  auto r = fetch(news);
  EXPECT_EQ(r.source, Source::None);
  EXPECT_FALSE(r.usable());
  EXPECT_TRUE(r.body.empty());
}

TEST_F(RemoteFeedTest, ADestroyedFeedDropsItsAnswer) {
  server_.write("news.json", "[]");
  bool called = false;
  {
    // The feed is destroyed before the first poll, so its answer can only arrive afterwards. The
    // flag lives outside the scope so that a late call would be seen.
    auto news = feed(server_.url("news.json"));
    news.fetch(mustBeArray, [&](const FeedResult&) { called = true; });
  }
  for (int i = 0; i < 100 && http_.pending(); ++i) {
    http_.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  http_.poll();
  EXPECT_FALSE(called);
}

TEST(FeedAddresses, FromTheDeploymentSettings) {
  // The settings build up from step to step, each one overriding the last: cloudUrl plus
  // "/feeds/", then feedsUrl, then the feed's own key. A trailing slash is not doubled.
  client::DeploymentSettings s;
  EXPECT_EQ(feedUrl(s, "newsUrl", "news.json"), "http://127.0.0.1:7380/feeds/news.json");
  s.cloudUrl = "https://cloud.example:9000/";
  EXPECT_EQ(feedUrl(s, "newsUrl", "news.json"), "https://cloud.example:9000/feeds/news.json");
  s.setValue("feedsUrl", "https://cdn.example/kop/");
  EXPECT_EQ(feedUrl(s, "newsUrl", "news.json"), "https://cdn.example/kop/news.json");
  s.setValue("newsUrl", "https://news.example/list.json");
  EXPECT_EQ(feedUrl(s, "newsUrl", "news.json"), "https://news.example/list.json");
  // With an empty key there is no address of its own to look up, so feedsUrl decides even though
  // newsUrl is set.
  EXPECT_EQ(feedUrl(s, "", "config.json"), "https://cdn.example/kop/config.json");
}

TEST(FeedAddresses, OnlyWebAddressesCount) {
  EXPECT_TRUE(isWebAddress("https://kopratu.example/x"));
  EXPECT_TRUE(isWebAddress("HTTP://a"));
  // These fail for a missing host, another scheme, white space inside the address, or "http" that
  // is not at the very start.
  for (const char* bad : {"", "http://", "file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https://a b",
                          "https://a\nb", "xhttp://a"})
    EXPECT_FALSE(isWebAddress(bad)) << bad;
}

}  // namespace
}  // namespace kop::net
