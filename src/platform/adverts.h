#pragma once
// The advert service: rewarded videos and a banner. Results arrive from poll() on the main loop.
#include <cstddef>
#include <functional>
#include <string>

namespace kop::platform {

enum class AdvertShowResult { Finished, Skipped, Failed };

class AdvertService {
 public:
  virtual ~AdvertService() = default;
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isReady(const std::string& placementId) const = 0;
  // Starts loading a placement; `ready` hears of each loaded placement, from update() on the main loop.
  virtual void load(const std::string& placementId) = 0;
  virtual void setReadyListener(std::function<void(const std::string& placementId)> ready) = 0;
  // Plays a video placement; `done` once it has finished, been skipped or failed.
  virtual void show(const std::string& placementId, std::function<void(AdvertShowResult)> done) = 0;
  virtual void showBanner(const std::string& placementId) = 0;
  virtual void hideBanner() = 0;
  virtual bool bannerShown() const = 0;
  // Advances a playing advert by the frame time.
  virtual void update(float deltaSeconds) = 0;
};

}  // namespace kop::platform
