#pragma once
// The piggy bank's rules: five 100-kupang money slots and a chest, worked out from the two profile
// numbers alone (kupang K = "IngameCoin", claims since the last chest N = "IngameClaimed"), the claims,
// and the reward cards a claim deals from the preset's pools.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"

namespace kop::economy {

inline constexpr int kPiggySlots = 5;
inline constexpr std::int32_t kPiggySlotSize = 100;

// Number of slots that count as full.
int openSlots(std::int32_t kupang, std::int32_t claimed);
// Kupang in the slot being filled (the remainder keeps the balance's sign).
std::int32_t slotBalance(std::int32_t kupang);
// Fill picture 0 (empty) to 5 (full) for `balance` of `maxAmount`.
int fillPicture(std::int32_t balance, std::int32_t maxAmount);

struct SlotLook {
  bool claimed = false;      // the claimed mark (amount label and claim button hidden)
  bool claimButton = false;  // the next slot to claim
  std::string label;         // "100/100", "45/100"
  int picture = 0;           // index into the fill pictures
};
struct PiggyView {
  // nullopt: the slot keeps the look it had (only a full or filling slot is redrawn).
  std::vector<std::optional<SlotLook>> slots;
  bool chestButton = false;
};
// The screen's slots. `disturb` also redraws the slot being filled.
PiggyView piggyView(std::int32_t kupang, std::int32_t claimed, bool disturb);

// Source of the card draws; tests seed it.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform in [lo, hi], both included.
  virtual int uniform(int lo, int hi) = 0;
};
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  int uniform(int lo, int hi) override { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

 private:
  std::mt19937 engine_;
};

// Four draws, each a pool (police, robber, pet, police quick chat, robber quick chat, emote) then a code
// of it; an empty pool yields no card, so a claim may deal fewer than four.
struct RewardCardDraw {
  ItemKind kind;
  std::string code;
};
std::vector<RewardCardDraw> dealCards(const rewardDetails& pools, RandomSource& random);

// What a claim does to the profile, or why it is refused.
struct PiggyClaim {
  enum class Status { Claimed, NothingToClaim, Guest } status = Status::NothingToClaim;
  std::int32_t kupangChange = 0;
  std::int32_t claimedChange = 0;
};
PiggyClaim claimMoneySlot(std::int32_t kupang, std::int32_t claimed, bool guest);
PiggyClaim claimChest(std::int32_t claimed, bool guest);

// A dealt card, once shown: a new item is released for purchase, one released already is worth its refund.
struct CardVerdict {
  bool release = false;
  std::int32_t refund = 0;
};
CardVerdict judgeCard(const RewardCardDraw& card, const Catalogs& catalogs, const ItemLists& released);

}  // namespace kop::economy
