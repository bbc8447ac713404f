// The feed folder over HTTP: ETags and 304s, edits picked up without a restart, and nothing served that is
// not a feed file directly in the folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include "feed_server.h"

namespace kop::feeds {
namespace {

using test::FeedServer;

// Walks one file through a full answer, two conditional requests that match, and an edit that
// makes the old tag stale.
TEST(FeedServer, AnswersWithAnEtagAnd304UntilTheFileChanges) {
  FeedServer server;
  server.write("news.json", R"([{"Name":"One"}])");
  httplib::Client http("127.0.0.1", server.port());

  auto first = http.Get("/feeds/news.json");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, R"([{"Name":"One"}])");
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/json; charset=utf-8");
  const auto etag = first->get_header_value("ETag");
  ASSERT_EQ(etag.size(), 34u) << etag;  // a quoted 128-bit digest
  EXPECT_EQ(etag.front(), '"');

  auto again = http.Get("/feeds/news.json", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  // The header may list several tags, and the W/ prefix for a weak tag does not prevent a match.
  auto inList = http.Get("/feeds/news.json", {{"If-None-Match", "\"other\", W/" + etag}});
  ASSERT_TRUE(inList);
  EXPECT_EQ(inList->status, 304);

  // The new body is exactly as long as the old one, so a change of size cannot be what reveals the
  // edit.
  server.write("news.json", R"([{"Name":"Two"}])");
  auto edited = http.Get("/feeds/news.json", {{"If-None-Match", etag}});
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->status, 200);
  EXPECT_EQ(edited->body, R"([{"Name":"Two"}])");
  EXPECT_NE(edited->get_header_value("ETag"), etag);
}

TEST(FeedServer, PicturesAreServedWithTheirType) {
  FeedServer server;
  // The eight signature bytes are enough, as only the type and the length of the body are checked.
  server.write("board.png", std::string("\x89PNG\r\n\x1a\n", 8));
  httplib::Client http("127.0.0.1", server.port());
  auto res = http.Get("/feeds/board.png");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(res->body.size(), 8u);
}

TEST(FeedServer, ServesNothingButFeedFilesDirectlyInTheFolder) {
  FeedServer server;
  server.write("news.json", "[]");
  server.write(".hidden.json", "[]");
  server.write("notes.txt", "secret");
  // Written directly, because write() puts its files inside the feeds folder and this one must lie
  // outside it.
  std::ofstream(server.root() / "outside.json") << "{}";
  std::filesystem::create_symlink(server.root() / "outside.json", server.dir() / "link.json");
  // A directory whose name would pass as a feed file, so the name alone must not decide.
  std::filesystem::create_directories(server.dir() / "sub.json");
  httplib::Client http("127.0.0.1", server.port());
  for (const char* path :
       {"/feeds/..%2Foutside.json", "/feeds/%2E%2E", "/feeds/.hidden.json", "/feeds/notes.txt", "/feeds/link.json",
        "/feeds/sub.json", "/feeds/missing.json", "/feeds/news%00.json", "/feeds/news.json%20"}) {
    auto res = http.Get(path);
    // Checks that an answer came at all before its status is read; a refusal must be a 404, not a
    // dropped connection.
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

TEST(FeedServer, RefusesAFileOverTheCap) {
  FeedServer server(16);
  // One byte over the cap of 16.
  server.write("big.json", std::string(17, ' '));
  httplib::Client http("127.0.0.1", server.port());
  auto res = http.Get("/feeds/big.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_NE(res->body.find("feed_too_large"), std::string::npos);
}

// The extension is matched in either case and needs a name before it. Separators, spaces and other
// extensions make a name unservable.
TEST(FeedNames, OnlyPlainNamesWithAServedExtension) {
  struct Case {
    const char* name;
    bool servable;
  } cases[] = {{"config.json", true}, {"billboard_01.PNG", true}, {"a-b.jpeg", true}, {"x.jpg", true},
               {"", false},           {".json", false},           {"..", false},      {"a/b.json", false},
               {"a b.json", false},   {"run.sh", false},          {"json", false},    {"a\\b.json", false}};
  for (const auto& c : cases) EXPECT_EQ(isServableFeedName(c.name), c.servable) << c.name;
}

// Tags compare whole and with their quotes, so a longer tag or an unquoted one does not match,
// while spaces around list entries are ignored and a star matches.
TEST(FeedEtags, IfNoneMatchComparison) {
  EXPECT_TRUE(etagMatches("\"abc\"", "\"abc\""));
  EXPECT_TRUE(etagMatches("*", "\"abc\""));
  EXPECT_TRUE(etagMatches(" \"x\" ,W/\"abc\"", "\"abc\""));
  EXPECT_FALSE(etagMatches("", "\"abc\""));
  EXPECT_FALSE(etagMatches("\"abcd\"", "\"abc\""));
  EXPECT_FALSE(etagMatches("abc", "\"abc\""));
}

}  // namespace
}  // namespace kop::feeds
