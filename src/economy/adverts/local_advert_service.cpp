#include "economy/adverts/local_advert_service.h"

#include <algorithm>
#include <utility>

namespace kop::economy {

void LocalAdvertService::initialize(const std::string& gameId, bool) { initialized_ = !gameId.empty(); }

bool LocalAdvertService::isReady(const std::string& placementId) const {
  return initialized_ && fill_ && !placementId.empty() && !done_;
}

void LocalAdvertService::load(const std::string& placementId) {
  if (std::find(loading_.begin(), loading_.end(), placementId) == loading_.end()) loading_.push_back(placementId);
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
  // A banner may stay up while a video plays over it.
  if (initialized_ && fill_ && !placementId.empty()) banner_ = true;
}

void LocalAdvertService::update(float deltaSeconds) {
  reportLoaded();
  if (!done_) return;
  left_ -= deltaSeconds;
  // A failure ends the advert at once, as a player would see it not load.
  if (left_ > 0 && next_ != platform::AdvertShowResult::Failed) return;
  left_ = 0;
  auto done = std::exchange(done_, nullptr);
  auto result = std::exchange(next_, platform::AdvertShowResult::Finished);
  done(result);
}

void LocalAdvertService::reportLoaded() {
  if (!ready_) return;
  // Reported outside the loop: a listener may load again.
  std::vector<std::string> loaded;
  for (const auto& p : loading_)
    if (isReady(p)) loaded.push_back(p);
  std::erase_if(loading_, [&](const std::string& p) { return isReady(p); });
  for (const auto& p : loaded) ready_(p);
}

}  // namespace kop::economy
