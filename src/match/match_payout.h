#pragma once
// Where the end of a match pays the local player's points: kesh (profile "coin") and kupang (profile
// "ingameCoin"). The statistics look the payout up as the context's `MatchPayout` controller; a map scene's
// match controller registers `ProfilePayout`, which hands the amounts to the scene's profile writer
// (`account::PlayerDataManager`). Without a writer the payout is logged and skipped.
#include <cstdint>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::match {

class MatchPayout {
 public:
  virtual ~MatchPayout() = default;
  virtual void AdjustCoin(std::int32_t amount) = 0;
  virtual void AdjustIngameCoin(std::int32_t amount) = 0;
};

// The map scene's payout: forwards to the profile writer found at the moment of paying, so that it does not
// matter which of the two the scene set-up creates first.
class ProfilePayout final : public engine::Component, public MatchPayout {
 public:
  explicit ProfilePayout(client::ClientContext& ctx) : ctx_(ctx) {}
  ~ProfilePayout() override;
  std::string_view typeName() const override { return "ProfilePayout"; }
  void awake() override;
  void AdjustCoin(std::int32_t amount) override;
  void AdjustIngameCoin(std::int32_t amount) override;

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

}  // namespace kop::match
