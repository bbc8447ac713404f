// Map billboards fed from the feed server on loopback: the placeholder until the picture is there, the
// picture once it arrives (however late), the last picture kept when the feed fails, and pictures refused by
// their header before anything decodes them.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "account/billboard_ads.h"
#include "account/feed_services.h"
#include "core/picture_header.h"
#include "engine/world.h"
#include "feeds_cluster.h"

namespace kop::feeds {
namespace {

using test::FeedsCluster;

// Read in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string and no error here, so the failure shows only in the test that serves the picture.
std::string sampleBoard() {
  std::ifstream in(std::string(KOP_CONTENT_DIR) + "/feeds/billboard_winter.png", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG signature and header claiming the given size, with no picture behind it.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  // The length is given because the literal holds zero bytes: 8 of signature, 4 for the chunk
  // length 13 and 4 of chunk type. Without it the string would stop at the first zero, after the
  // signature.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Both sizes are written high byte first, as PNG stores them: 384 becomes 00 00 01 80.
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) b += char((v >> shift) & 0xFF);
  // Five more bytes bring the chunk's data to the promised 13 (4 + 4 + 5); no checksum follows.
  return b + std::string(5, '\0');
}

class Billboards : public ::testing::Test {
 protected:
  // Returns null JSON while the controller does not exist, which is why waiting code checks
  // contains or is_object before it trusts a field.
  nlohmann::json loader(client::ClientContext& ctx) {
    nlohmann::json d;
    if (auto* ads = ctx.controllers().get<account::BillboardAds>()) ads->describe(d);
    return d;
  }
  // A snapshot taken at the time of the call; call it again after stepping frames to see a change.
  std::vector<nlohmann::json> signs(client::ClientContext& ctx) {
    std::vector<nlohmann::json> out;
    for (auto* b : ctx.world().findComponents<account::Billboard>()) {
      nlohmann::json d;
      b->describe(d);
      out.push_back(d);
    }
    return out;
  }
  bool enterMap(client::ClientContext& ctx) {
    if (!ctx.loadScene("Map07")) return false;
    // The wait ends on a picture, or on a feed that has answered without a picture address.
    // Without the second case such a feed would use up the whole time limit.
    return cluster.waitFor([&] {
      auto d = loader(ctx);
      return ctx.sceneName() == "Map07" && d.contains("pictureSource") &&
             (d["pictureSource"] != "None" || (d["feedSource"] != "None" && d["imageURL"] == ""));
    });
  }

  FeedsCluster cluster;
};

TEST_F(Billboards, ThePictureReplacesThePlaceholderOnEverySign) {
  cluster.server.write("billboards.json", R"({"Name": "Winter", "ImageURL": "board.png"})");
  cluster.server.write("board.png", sampleBoard());
  auto& ctx = cluster.add("ALICE");
  cluster.run(0.2);
  ASSERT_TRUE(ctx.loadScene("Map07"));
  cluster.run(0.05);
  // The loop below would pass on an empty list, so the presence of a sign is asserted first.
  ASSERT_FALSE(signs(ctx).empty()) << "Map07 has a billboard";
  for (const auto& s : signs(ctx)) EXPECT_EQ(s["sprite"], account::kBillboardPlaceholder);

  ASSERT_TRUE(cluster.waitFor([&] { return loader(ctx)["pictureSource"] == "Fresh"; }));
  // The wait watches the loader, not the signs, so the signs get one more frame to follow it.
  cluster.frame();
  EXPECT_EQ(loader(ctx)["imageURL"], cluster.server.url("board.png"));
  EXPECT_EQ(loader(ctx)["width"], 384);
  for (const auto& s : signs(ctx)) {
    EXPECT_TRUE(s["showsPicture"].get<bool>());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(s["sprite"].get<std::string>().rfind("file:", 0), 0u) << s;
  }
}

TEST_F(Billboards, AFailingFeedKeepsTheLastPicture) {
  cluster.server.write("billboards.json", R"({"ImageURL": "board.png"})");
  cluster.server.write("board.png", sampleBoard());
  auto& ctx = cluster.add("ALICE");
  cluster.run(0.2);
  ASSERT_TRUE(enterMap(ctx));
  const auto first = signs(ctx).at(0)["sprite"];

  cluster.server.write("billboards.json", "{ broken");
  // Leaving the map and loading it again makes the billboard loader meet the broken feed.
  ASSERT_TRUE(ctx.loadScene("MainMenu"));
  cluster.run(0.2);
  ASSERT_TRUE(ctx.loadScene("Map07"));
  ASSERT_TRUE(cluster.waitFor([&] { return loader(ctx)["feedSource"] == "LastGood"; }));
  ASSERT_TRUE(cluster.waitFor([&] { return loader(ctx)["pictureSource"] != "None"; }));
  cluster.frame();
  EXPECT_EQ(signs(ctx).at(0)["sprite"], first);
  EXPECT_TRUE(signs(ctx).at(0)["showsPicture"].get<bool>());
}

TEST_F(Billboards, PicturesAreRefusedByTheirHeader) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {{"too wide", pngHeader(5000, 100)}, {"empty sides", pngHeader(0, 10)}, {"not a picture", "GIF89a..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new cluster for each case, so no picture or cached answer from the previous case can hide
    // a failure.
    FeedsCluster own;
    own.server.write("billboards.json", R"({"ImageURL": "board.png"})");
    own.server.write("board.png", c.body);
    auto& ctx = own.add("ALICE");
    own.run(0.2);
    ASSERT_TRUE(ctx.loadScene("Map07"));
    // A refused picture leaves pictureSource at None, just as before the request, so the wait
    // watches the feed's answer and the end of pending requests instead.
    ASSERT_TRUE(own.waitFor([&] {
      auto d = loader(ctx);
      return d.is_object() && d["feedSource"] == "Fresh" && !account::feedServices(ctx).http().pending();
    }));
    EXPECT_EQ(loader(ctx)["pictureSource"], "None");
    own.run(0.1);
    for (const auto& s : signs(ctx)) EXPECT_EQ(s["sprite"], account::kBillboardPlaceholder);
  }
}

TEST(BillboardAddresses, PictureLinksFromTheFeed) {
  const std::string feed = "http://127.0.0.1:7380/feeds/billboards.json";
  EXPECT_EQ(account::billboardPictureUrl("https://cdn.example/a.png", feed), "https://cdn.example/a.png");
  EXPECT_EQ(account::billboardPictureUrl("board.png", feed), "http://127.0.0.1:7380/feeds/board.png");
  // Only a bare file name is joined to the feed's folder. Parent steps, paths, other schemes,
  // hidden names and an empty link give an empty address.
  for (const char* bad : {"../secret.png", "/etc/passwd", "file:///etc/passwd", "a/b.png", ".hidden.png", ""})
    EXPECT_EQ(account::billboardPictureUrl(bad, feed), "") << bad;
}

TEST(PictureHeaders, SizesFromPngAndJpegHeaders) {
  auto png = readPictureHeader(pngHeader(384, 256));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->kind, PictureHeader::Kind::Png);
  EXPECT_EQ(png->width, 384u);
  EXPECT_EQ(png->height, 256u);
  // SOI, an APP0 segment of 16 bytes, then SOF0 with height 120 and width 200.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xC0\x00\x11\x08\x00\x78\x00\xC8\x03",
                   31);
  auto j = readPictureHeader(jpeg);
  ASSERT_TRUE(j);
  // A JPEG frame header stores height before width: 00 78 is 120 and 00 C8 is 200.
  EXPECT_EQ(j->kind, PictureHeader::Kind::Jpeg);
  EXPECT_EQ(j->width, 200u);
  EXPECT_EQ(j->height, 120u);
  // The first 24 bytes end just after the frame segment's length, before its sizes, so there is
  // nothing to report.
  EXPECT_FALSE(readPictureHeader(jpeg.substr(0, 24)));
  EXPECT_FALSE(readPictureHeader("\x89PNG"));
  EXPECT_TRUE(pictureWithin(*png, 2048));
  // One side a single pixel over the limit is enough, even though the other is only 10.
  EXPECT_FALSE(pictureWithin(PictureHeader{PictureHeader::Kind::Png, 2049, 10}, 2048));
}

}  // namespace
}  // namespace kop::feeds
