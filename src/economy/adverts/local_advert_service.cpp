#include "economy/adverts/local_advert_service.h"

#include <utility>

namespace kop::economy {

void LocalAdvertService::initialize(const std::string& gameId, bool) { initialized_ = !gameId.empty(); }

bool LocalAdvertService::isReady(const std::string& placementId) const {
  return initialized_ && !placementId.empty() && !done_;
}

void LocalAdvertService::show(const std::string& placementId, std::function<void(platform::AdvertShowResult)> done) {
  if (!isReady(placementId)) {
    if (done) done(platform::AdvertShowResult::Failed);
    return;
  }
  left_ = playSeconds_;
  done_ = std::move(done);
}

void LocalAdvertService::showBanner(const std::string& placementId) {
  if (isReady(placementId) || (initialized_ && !placementId.empty())) banner_ = true;
}

void LocalAdvertService::update(float deltaSeconds) {
  if (!done_) return;
  left_ -= deltaSeconds;
  // A failure ends the advert at once, as a player would see it not load.
  if (left_ > 0 && next_ != platform::AdvertShowResult::Failed) return;
  left_ = 0;
  auto done = std::exchange(done_, nullptr);
  auto result = std::exchange(next_, platform::AdvertShowResult::Finished);
  done(result);
}

}  // namespace kop::economy
