/*
 * Works out the piggy bank from two numbers, kupang k and claims n, without storing any state. The
 * view and the money claim share openSlots(), so the button shown and the claim accepted follow
 * one count. Claims return changes for the caller to apply, and dealt cards are judged one by one
 * against the catalogs and the released items.
 */
#include "economy/piggy_bank/piggy_bank_rules.h"

#include <algorithm>

namespace kop::economy {

// Claimed slots stay open though their kupang is spent. With n = 0, k = 250 opens 2 slots; with n
// = 2 it opens 3, the two claimed and the next one; k = 50 with n = 2 opens just the 2 claimed.
int openSlots(std::int32_t k, std::int32_t n) {
  const std::int32_t full = k / kPiggySlotSize;  // truncates toward zero
  if (n <= 0) return std::clamp(full, 0, kPiggySlots);
  if (k >= kPiggySlotSize || k <= -kPiggySlotSize) {
    // Added in 64 bits, as a very large n would overflow std::int32_t.
    if (static_cast<std::int64_t>(n) + full >= kPiggySlots) return kPiggySlots;
    return std::min(n + 1, kPiggySlots);
  }
  return std::min(n, kPiggySlots);
}

std::int32_t slotBalance(std::int32_t k) { return k % kPiggySlotSize; }

// 45 of 100 gives 0.45 and picture 3. Zero, negative and above-maximum balances all give 0.
int fillPicture(std::int32_t balance, std::int32_t maxAmount) {
  if (maxAmount <= 0) return 0;
  const float x = static_cast<float>(balance) / static_cast<float>(maxAmount);
  if (x > 0 && x < 0.2f) return 1;
  if (x >= 0.2f && x < 0.4f) return 2;
  if (x >= 0.4f && x < 0.6f) return 3;
  if (x >= 0.6f && x < 0.8f) return 4;
  if (x >= 0.8f && x <= 1.0f) return 5;
  return 0;
}

PiggyView piggyView(std::int32_t k, std::int32_t n, bool disturb) {
  PiggyView view;
  const int open = openSlots(k, n);
  const std::int32_t balance = slotBalance(k);
  const std::string full = std::to_string(kPiggySlotSize) + "/" + std::to_string(kPiggySlotSize);
  // For k = 245 and n = 1, slot 0 is claimed, slot 1 has the button, slot 2 shows "45/100" if
  // disturb is set, and slots 3 and 4 are nullopt.
  for (int i = 0; i < kPiggySlots; ++i) {
    if (i < open) {
      SlotLook look;
      look.claimed = i < n;
      look.claimButton = !look.claimed && i == n;
      look.label = full;
      look.picture = 5;
      view.slots.push_back(look);
    } else if (i == open && disturb) {
      view.slots.push_back(SlotLook{false, false, std::to_string(balance) + "/" + std::to_string(kPiggySlotSize),
                                    fillPicture(balance, kPiggySlotSize)});
    } else {
      view.slots.push_back(std::nullopt);
    }
  }
  view.chestButton = n == kPiggySlots;
  return view;
}

std::vector<RewardCardDraw> dealCards(const rewardDetails& pools, RandomSource& random) {
  const std::pair<ItemKind, const std::vector<std::string>*> byDraw[] = {
      {ItemKind::PoliceChar, &pools.policeReward},
      {ItemKind::RobberChar, &pools.robberReward},
      {ItemKind::Pet, &pools.petReward},
      {ItemKind::PoliceQuickchat, &pools.policeQuickchatReward},
      {ItemKind::RobberQuickchat, &pools.robberQuickchatReward},
      {ItemKind::Emote, &pools.emoteReward}};
  std::vector<RewardCardDraw> cards;
  // Draws are independent, so the same card can come up twice. The table order decides what a
  // seeded sequence deals.
  for (int draw = 0; draw < 4; ++draw) {
    const auto& [kind, pool] = byDraw[random.uniform(0, 5)];
    if (pool->empty()) continue;
    cards.push_back({kind, (*pool)[static_cast<std::size_t>(random.uniform(0, static_cast<int>(pool->size()) - 1))]});
  }
  return cards;
}

PiggyClaim claimMoneySlot(std::int32_t k, std::int32_t n, bool guest) {
  if (guest) return {PiggyClaim::Status::Guest};
  // Only the slot with the claim button: a full slot not yet claimed, paid from kupang actually held.
  if (n < 0 || n >= kPiggySlots || n >= openSlots(k, n) || k < kPiggySlotSize) return {};
  // For example, k = 250 and n = 2 become 150 and 3.
  return {PiggyClaim::Status::Claimed, -kPiggySlotSize, 1};
}

PiggyClaim claimChest(std::int32_t n, bool guest) {
  if (guest) return {PiggyClaim::Status::Guest};
  if (n < kPiggySlots) return {};
  // Five claims are subtracted rather than the count cleared, so 7 would leave 2.
  return {PiggyClaim::Status::Claimed, 0, -kPiggySlots};
}

CardVerdict judgeCard(const RewardCardDraw& card, const Catalogs& catalogs, const ItemLists& released) {
  const Prices* entry = findItem(catalogs, card.kind, card.code);
  // A code the catalogs lack is neither released nor refunded.
  if (!entry) return {};
  if (released.contains(card.kind, card.code)) return {false, std::max(0, entry->refundValue)};
  return {true, 0};
}

}  // namespace kop::economy
