/*
 * Two fetches in a row bring one picture to the signs. BillboardAds::start asks for the JSON feed,
 * onFeed turns the answer into a picture address and starts the second fetch, and onPicture writes
 * the sprite name and size into the shared FeedServices record and then fires onPictureChanged.
 * The signs read that record in Show rather than asking the loader, so a sign that starts late
 * still finds the picture. addBillboards creates the loader before the signs, because each sign
 * looks it up in its own start to subscribe.
 */
#include "account/billboard_ads.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/feed_services.h"
#include "client/context.h"
#include "core/picture_header.h"
#include "engine/game_object.h"
#include "engine/sprite_renderer.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "net/remote_feed.h"

namespace kop::account {
namespace {

// Divides pixels into world units: a picture 560 pixels wide is 17.5 units wide at scale 1.
constexpr float kPixelsPerUnit = 32;
// The share of the sign's frame the picture may fill.
constexpr float kFillWidth = 0.8f, kFillHeight = 0.66f;

// No slash can pass and a leading dot is refused, so a name cannot lead out of the feed's folder:
// "ad_1.png" is accepted, "../ad.png" is not. The lambda takes unsigned char because isalnum is
// undefined for negative values.
bool plainFileName(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace

// An absent or null member leaves its text empty and still counts as success, so callers must test
// ImageURL themselves. A member of another type fails the whole document.
std::optional<BillboardAdsData> parseBillboardAds(const std::string& body, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<BillboardAdsData> {
    if (error) *error = why;
    return std::nullopt;
  };
  // With exceptions turned off, a syntax error comes back as a discarded value.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  BillboardAdsData data;
  for (auto [name, member] :
       {std::pair{"Name", &BillboardAdsData::Name}, std::pair{"ImageURL", &BillboardAdsData::ImageURL}}) {
    auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) return fail("a member is not text");
    data.*member = it->get<std::string>();
  }
  return data;
}

std::string billboardPictureUrl(const std::string& imageUrl, const std::string& feedUrl) {
  if (net::isWebAddress(imageUrl)) return imageUrl;
  if (!plainFileName(imageUrl)) return {};
  auto slash = feedUrl.rfind('/');
  if (slash == std::string::npos || !net::isWebAddress(feedUrl)) return {};
  // The slash is kept: a feed address ending in "/ads/billboards.json" and the name "a.png" give
  // one ending in "/ads/a.png".
  return feedUrl.substr(0, slash + 1) + imageUrl;
}

BillboardAds::~BillboardAds() {
  // An instance whose registration was refused has nothing to undo and leaves the registry alone.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void BillboardAds::describe(nlohmann::json& out) const {
  // One branch is a temporary, so the conditional yields a copy, and the const reference keeps
  // that copy alive to the end of the function.
  const auto& picture = ctx_.controllers().get<FeedServices>() ? ctx_.controllers().get<FeedServices>()->billboard
                                                               : FeedServices::Picture{};
  out["jsonURL"] = jsonURL;
  out["imageURL"] = imageUrl_;
  out["feedSource"] = feedSource_;
  out["pictureSource"] = pictureSource_;
  out["adsSpriteDownloaded"] = picture.sprite;
  out["width"] = picture.width;
  out["height"] = picture.height;
}

void BillboardAds::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "BillboardAds");
  if (!registered_) gameObject().destroyComponent(*this);
}

void BillboardAds::start() {
  // Kept in a member because onFeed resolves a bare file name against it.
  jsonURL = net::feedUrl(ctx_.settings(), "billboardUrl", "billboards.json");
  if (jsonURL.empty()) {
    ctx_.log().info("Billboard Ads link not defined");
    return;
  }
  feed_ = feedServices(ctx_).feed(ctx_, "billboards", "billboardUrl", "billboards.json");
  // The first callback judges a body and returns the reason for a refusal, or nullopt to accept
  // it. Its parse result is dropped, and onFeed parses the accepted body again.
  feed_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        std::string why;
        if (!parseBillboardAds(body, &why)) return why;
        return std::nullopt;
      },
      [this](const net::FeedResult& r) { onFeed(r); });
}

// The early returns leave the shared picture record untouched, so the signs keep what they show.
void BillboardAds::onFeed(const net::FeedResult& result) {
  feedSource_ = net::feedSourceName(result.source);
  if (!result.usable()) return;
  auto data = parseBillboardAds(result.body);
  if (!data || data->ImageURL.empty()) return;
  imageUrl_ = billboardPictureUrl(data->ImageURL, jsonURL);
  if (imageUrl_.empty()) {
    ctx_.log().warn("billboard picture refused: \"{}\" is neither an http(s) address nor a file name", data->ImageURL);
    return;
  }
  auto& services = feedServices(ctx_);
  // Held in a member because it must outlive this function: onPicture asks it for the path of the
  // copy.
  picture_ = std::make_unique<net::RemoteFeed>(services.http(), net::feedCacheDir(ctx_.homeDir()), "billboard_picture",
                                               imageUrl_, ctx_.logger(), kMaxBillboardBytes);
  picture_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        auto header = readPictureHeader(body);
        if (!header) return std::string("not a PNG or JPEG picture");
        if (!pictureWithin(*header, kMaxBillboardSide))
          return "a picture of " + std::to_string(header->width) + " x " + std::to_string(header->height) +
                 " pixels is over the limit";
        return std::nullopt;
      },
      [this](const net::FeedResult& r) { onPicture(r); });
}

void BillboardAds::onPicture(const net::FeedResult& result) {
  pictureSource_ = net::feedSourceName(result.source);
  if (!result.usable()) return;
  auto header = readPictureHeader(result.body);
  if (!header || !pictureWithin(*header, kMaxBillboardSide)) return;  // a kept copy that no longer reads
  auto& services = feedServices(ctx_);
  // The version makes a new picture a new sprite name even when the file path stays the same, for
  // example "?2" after "?1". A kept copy raises it only when no sprite was set yet, so loading the
  // same copy again does not look like a change.
  const bool changed = result.source == net::FeedResult::Source::Fresh || services.billboard.sprite.empty();
  if (changed) ++services.billboardVersion;
  services.billboard = {"file:" + picture_->copyFile().string() + "?" + std::to_string(services.billboardVersion),
                        header->width, header->height};
  // Fired after the record is replaced, since Show reads the record and would otherwise pick up
  // the old picture.
  onPictureChanged();
}

void Billboard::describe(nlohmann::json& out) const {
  auto* picture = gameObject().findChild("Picture");
  auto* sprite = picture ? picture->getComponent<engine::SpriteRenderer>() : nullptr;
  out["sprite"] = sprite ? sprite->sprite : std::string();
  out["showsPicture"] = showsPicture_;
}

void Billboard::start() {
  auto& obj = gameObject();
  auto* info = obj.getComponent<engine::MapObjectInfo>();
  if (!obj.getComponent<engine::SpriteRenderer>() && info)
    if (auto frame = info->stringProperty("sprite"); !frame.empty()) obj.addComponent<engine::SpriteRenderer>(frame);
  // A "Picture" child that is already there is kept as it is; if it has no renderer, Show does
  // nothing.
  if (!obj.findChild("Picture")) {
    auto& picture = world().create("Picture", &obj);
    picture.addComponent<engine::SpriteRenderer>().sortingOrder = 1;
  }
  if (auto* loader = ctx_.controllers().get<BillboardAds>()) loader->onPictureChanged.add([this] { Show(); }, handle());
  // A picture that came before this sign subscribed has already sent its signal, so the first look
  // has to be taken here.
  Show();
}

void Billboard::Show() {
  auto* picture = gameObject().findChild("Picture");
  auto* sprite = picture ? picture->getComponent<engine::SpriteRenderer>() : nullptr;
  auto* info = gameObject().getComponent<engine::MapObjectInfo>();
  if (!sprite) return;
  const auto* services = ctx_.controllers().get<FeedServices>();
  const bool has = services && !services->billboard.sprite.empty();
  // The placeholder is the game's logo (560 x 160).
  const float w = has ? float(services->billboard.width) : 560, h = has ? float(services->billboard.height) : 160;
  sprite->sprite = has ? services->billboard.sprite : kBillboardPlaceholder;
  showsPicture_ = has;
  const Vec2 frame = info ? info->object.size : Vec2{3, 2};
  // The smaller ratio keeps the proportions and respects both limits. For the 3 x 2 default frame
  // and the 560 x 160 placeholder, width gives 2.4 / 17.5 = 0.137 and height gives 1.32 / 5 =
  // 0.264, so 0.137 is used.
  const float scale =
      std::min(frame.x * kFillWidth / (w / kPixelsPerUnit), frame.y * kFillHeight / (h / kPixelsPerUnit));
  picture->setLocalScale({scale, scale, 1});
}

void addBillboards(client::ClientContext& ctx) {
  auto& world = ctx.world();
  auto boards = world.findAllByTag("Billboard");
  // A map without signs gets no loader, so it starts no billboard fetch.
  if (boards.empty()) return;
  world.create("BillboardAds").addComponent<BillboardAds>(ctx);
  for (auto* board : boards) board->addComponent<Billboard>(ctx);
}

}  // namespace kop::account
