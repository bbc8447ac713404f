#pragma once
// PlayerRankNet: the in-match rank (0..4) that promotions raise. Each promotion makes the avatar faster:
// rank 1 +0.5 walking speed, rank 2 +0.1 s dash, rank 3 half the dash cooldown, rank 4 +1 walking speed
// (the avatar's per-frame speed cap then holds the walking speed at 8, 8.5, 8.5, 8.5, 9.5).
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr int kMaxRank = 4;

class PlayerRankNet : public engine::Component {
 public:
  explicit PlayerRankNet(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "PlayerRankNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;

  // Remote call (all clients): one rank up, with its effect on the avatar.
  void PromoteRank();

  std::vector<std::string> spriteList{"ui/rank1", "ui/rank2", "ui/rank3", "ui/rank4"};
  engine::ObjectHandle rankGO;  // the badge over the avatar
  int rankLevel = 0;

 private:
  client::ClientContext& ctx_;
};

}  // namespace kop::avatar
