#pragma once
// The advert service of this installation: no network, no third-party adverts. A rewarded "video" is a
// countdown of `playSeconds` that the client draws with the game's own art; it then reports the result
// chosen for it (finished unless a tester asked for skipped or failed). A headless client plays it in no
// time. The banner is a flag the menu draws as a strip of the game's art.
#include <functional>
#include <optional>
#include <string>

#include "platform/adverts.h"

namespace kop::economy {

class LocalAdvertService final : public platform::AdvertService {
 public:
  explicit LocalAdvertService(float playSeconds) : playSeconds_(playSeconds) {}

  void initialize(const std::string& gameId, bool testMode) override;
  bool isReady(const std::string& placementId) const override;
  void show(const std::string& placementId, std::function<void(platform::AdvertShowResult)> done) override;
  void showBanner(const std::string& placementId) override;
  void hideBanner() override { banner_ = false; }
  bool bannerShown() const override { return banner_; }
  void update(float deltaSeconds) override;

  // The result of the next advert to finish playing.
  void setNextResult(platform::AdvertShowResult result) { next_ = result; }
  bool playing() const { return static_cast<bool>(done_); }
  float secondsLeft() const { return left_; }

 private:
  float playSeconds_;
  bool initialized_ = false;
  bool banner_ = false;
  float left_ = 0;
  platform::AdvertShowResult next_ = platform::AdvertShowResult::Finished;
  std::function<void(platform::AdvertShowResult)> done_;
};

}  // namespace kop::economy
