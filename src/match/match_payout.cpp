/*
 * Passes match earnings on to the profile writer, looked up at each payment, once awake has
 * registered this object as the context's MatchPayout.
 */
#include "match/match_payout.h"

#include <spdlog/spdlog.h>

#include "account/player_data_manager.h"
#include "client/context.h"

namespace kop::match {

// Only an instance whose own registration succeeded takes it back.
ProfilePayout::~ProfilePayout() {
  if (registered_) ctx_.controllers().unregisterInstance<MatchPayout>(this);
}

// A payout registered earlier (a test's stand-in) keeps its place.
void ProfilePayout::awake() { registered_ = ctx_.controllers().registerInstance<MatchPayout>(this, "MatchPayout"); }

// Without a writer the amount is logged and dropped, not kept for a later call.
void ProfilePayout::AdjustCoin(std::int32_t amount) {
  if (auto* writer = ctx_.controllers().get<account::PlayerDataManager>())
    writer->AdjustCoin(amount);
  else
    ctx_.log().warn("no profile writer in this scene: {} kesh not paid", amount);
}

void ProfilePayout::AdjustIngameCoin(std::int32_t amount) {
  if (auto* writer = ctx_.controllers().get<account::PlayerDataManager>())
    writer->AdjustIngameCoin(amount);
  else
    ctx_.log().warn("no profile writer in this scene: {} kupang not paid", amount);
}

}  // namespace kop::match
