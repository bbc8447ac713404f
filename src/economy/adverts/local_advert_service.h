#pragma once
// The advert service of this installation: no network, no third-party adverts. A rewarded "video" is a
// countdown of `playSeconds` that the client draws with the game's own art; it then reports the result
// chosen for it (finished unless a tester asked for skipped or failed). A headless client plays it in no
// time. The banner is a flag the menu draws as a strip of the game's art. A loaded placement is reported
// ready on the next update once the service is initialised and has adverts to give.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/adverts.h"

namespace kop::economy {

class LocalAdvertService final : public platform::AdvertService {
 public:
  explicit LocalAdvertService(float playSeconds) : playSeconds_(playSeconds) {}

  void initialize(const std::string& gameId, bool testMode) override;
  bool isReady(const std::string& placementId) const override;
  void load(const std::string& placementId) override;
  void setReadyListener(std::function<void(const std::string&)> ready) override { ready_ = std::move(ready); }
  void show(const std::string& placementId, std::function<void(platform::AdvertShowResult)> done) override;
  void showBanner(const std::string& placementId) override;
  void hideBanner() override { banner_ = false; }
  bool bannerShown() const override { return banner_; }
  void update(float deltaSeconds) override;

  // The result of the next advert to finish playing.
  void setNextResult(platform::AdvertShowResult result) { next_ = result; }
  // Whether the service has adverts to give (a tester's switch; without them no placement is ready).
  void setFill(bool fill) { fill_ = fill; }
  bool fill() const { return fill_; }
  bool playing() const { return static_cast<bool>(done_); }
  float secondsLeft() const { return left_; }

 private:
  void reportLoaded();

  float playSeconds_;
  bool initialized_ = false;
  bool banner_ = false;
  bool fill_ = true;
  std::vector<std::string> loading_;
  std::function<void(const std::string&)> ready_;
  float left_ = 0;
  platform::AdvertShowResult next_ = platform::AdvertShowResult::Finished;
  std::function<void(platform::AdvertShowResult)> done_;
};

}  // namespace kop::economy
