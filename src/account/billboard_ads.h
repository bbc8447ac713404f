#pragma once
// Billboards on the maps. BillboardAds (one per map scene) fetches the billboard feed, a JSON object
// {"Name", "ImageURL"} whose ImageURL is an http(s) address or a file name beside the feed, and then the
// picture, both with their last good copies; a picture must be a PNG or JPEG of at most 2048 pixels a side
// (read from its header before anything decodes it). Every Billboard sign (the map objects of type
// "Billboard") shows a placeholder until a picture is there and switches to the picture when it arrives,
// however late; a failed feed leaves the last picture in place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/signal.h"
#include "net/remote_feed.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

struct BillboardAdsData {
  std::string Name;
  std::string ImageURL;
};

// Nothing (with `error` set) when the body is not such an object.
std::optional<BillboardAdsData> parseBillboardAds(const std::string& body, std::string* error = nullptr);
// The picture's address: `imageUrl` itself when it is an http(s) address, a plain file name resolved against
// the folder of `feedUrl`, else empty (refused).
std::string billboardPictureUrl(const std::string& imageUrl, const std::string& feedUrl);

inline constexpr std::uint32_t kMaxBillboardSide = 2048;
inline constexpr std::size_t kMaxBillboardBytes = 4 << 20;
inline constexpr const char* kBillboardPlaceholder = "ui/logo";

class BillboardAds : public engine::Component {
 public:
  explicit BillboardAds(client::ClientContext& ctx) : ctx_(ctx) {}
  ~BillboardAds() override;

  std::string_view typeName() const override { return "BillboardAds"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;

  std::string jsonURL;
  engine::Signal<> onPictureChanged;

 private:
  void onFeed(const net::FeedResult& result);
  void onPicture(const net::FeedResult& result);

  client::ClientContext& ctx_;
  std::unique_ptr<net::RemoteFeed> feed_, picture_;
  std::string imageUrl_, feedSource_ = "None", pictureSource_ = "None";
  bool registered_ = false;
};

class Billboard : public engine::Component {
 public:
  explicit Billboard(client::ClientContext& ctx) : ctx_(ctx) {}

  std::string_view typeName() const override { return "Billboard"; }
  void describe(nlohmann::json& out) const override;
  void start() override;
  void Show();

 private:
  client::ClientContext& ctx_;
  bool showsPicture_ = false;
};

// The loader and a sign on every "Billboard" object of the map scene.
void addBillboards(client::ClientContext& ctx);

}  // namespace kop::account
