#pragma once
// Where the end of a match pays the local player's points: kesh (profile "coin") and kupang (profile
// "ingameCoin"). The profile writer registers an implementation as the context's controller
// `ctx.controllers().registerInstance<MatchPayout>(...)`; without one the payout is logged and skipped.
#include <cstdint>

namespace kop::match {

class MatchPayout {
 public:
  virtual ~MatchPayout() = default;
  virtual void AdjustCoin(std::int32_t amount) = 0;
  virtual void AdjustIngameCoin(std::int32_t amount) = 0;
};

}  // namespace kop::match
