/*
 * Drives the piggy-bank panel from two profile values, the kupang balance and the claim counter. A
 * refresh runs both through the piggy-bank rules and draws the result. A claim asks the same rules
 * for a verdict, lets deal add card releases to one ProfileChange, and hands that to
 * applyProfileChange before showCards displays the cards. Refunds for duplicate cards gather in
 * storeAmount until SendStoreToDB pays them out. awake has to run before a refresh, because it
 * sizes the slot looks that draw indexes.
 */
#include "economy/money/chiky_bank.h"

#include <random>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "client/deployment_settings.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/rewards/reward_card.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "ui/localisation.h"

namespace kop::money {
namespace {
constexpr const char* kPanel = "CanvasRoot/SafeAreaUI/P_ChikyBank";
constexpr float kRedrawDelay = 0.5f;  // the reload a claim starts has landed by then

// A setting that is empty, not a number or too large for stoul falls through to random_device, so
// a bad value costs only repeatability. With a number such as 42, each client deals the same
// sequence of draws.
std::uint32_t seedFrom(const std::string& setting) {
  if (!setting.empty()) {
    try {
      return static_cast<std::uint32_t>(std::stoul(setting));
    } catch (const std::exception&) {
    }
  }
  return std::random_device{}();
}
}  // namespace

ChikyBank::ChikyBank(client::ClientContext& ctx) : ctx_(ctx) {
  random = std::make_unique<economy::SeededRandom>(seedFrom(ctx.settings().value("piggyBankSeed")));
}

ChikyBank::~ChikyBank() {
  // registered_ stays false when awake has not run or the registration was refused, and then there
  // is nothing to take back.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void ChikyBank::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "ChikyBank");
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kChikyBankOpen, [this] { Open(); }, h);
  ops.addSimple(
      ops::kChikyBankClose, [this] { Close(); }, h);
  ops.addSimple(
      ops::kChikyBankMoneySlotClaim, [this] { MoneySlotClaim(); }, h);
  ops.addSimple(
      ops::kChikyBankChestStandardSlotClaim, [this] { ChestStandardSlotClaim(); }, h);
  ops.addSimple(
      ops::kChikyBankSendStoreToDB, [this] { SendStoreToDB(); }, h);
  // Both repeat checks are the same refresh and differ only in the disturb flag passed on to
  // piggyView.
  ops.addSimple(
      ops::kChikyBankRepeatCheckTrue, [this] { RefreshSlots(true); }, h);
  ops.addSimple(
      ops::kChikyBankRepeatCheckFalse, [this] { RefreshSlots(false); }, h);
  // One empty look per slot. A slot stays undrawn until a view supplies its look, and this size
  // must cover the slots of a view, since draw writes by index.
  looks_.assign(economy::kPiggySlots, std::nullopt);
}

void ChikyBank::Open() {
  if (isGuest(ctx_)) return;  // the menu hides the piggy bank from guests; a script cannot open it either
  if (auto* p = ctx_.world().ui().find(kPanel)) p->setVisible(true);
  RefreshSlots(true);
}

void ChikyBank::Close() {
  if (auto* p = ctx_.world().ui().find(kPanel)) p->setVisible(false);
}

// Reads the cached profile and writes nothing back, so it can be repeated freely. All three
// results come from the same kupang and counter, which keeps openSlot, balance and the drawn slots
// in step.
void ChikyBank::RefreshSlots(bool disturb) {
  const auto& p = profile(ctx_);
  openSlot = economy::openSlots(p.ingameCoin, p.ingameClaimed);
  balance = economy::slotBalance(p.ingameCoin);
  draw(economy::piggyView(p.ingameCoin, p.ingameClaimed, disturb));
}

// The view is merged into the remembered looks first: a slot the view leaves out keeps its earlier
// look. This happens before the panel lookup, so describe reports current state even in a scene
// without the panel.
void ChikyBank::draw(const economy::PiggyView& view) {
  for (std::size_t i = 0; i < view.slots.size(); ++i)
    if (view.slots[i]) looks_[i] = view.slots[i];
  chestButton_ = view.chestButton;
  auto* panel = ctx_.world().ui().find(kPanel);
  if (!panel) return;
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    auto* slot = panel->find("Slots/Slot" + std::to_string(i));
    if (!slot || !looks_[i]) continue;
    const auto& look = *looks_[i];
    if (auto* coin = slot->findChild("Coin")) {
      coin->sprite = "ui/piggy_fill_" + std::to_string(look.picture);
      if (auto* mark = coin->findChild("Claimed")) mark->setVisible(look.claimed);
    }
    if (auto* amount = slot->findChild("Amount")) {
      amount->text = look.label;
      // A claimed slot shows its mark in place of the amount, so the two visibilities are
      // opposite.
      amount->setVisible(!look.claimed);
    }
    if (auto* claim = slot->findChild("Claim")) claim->setVisible(look.claimButton);
  }
  if (auto* open = panel->find("Chest/Open")) open->setVisible(chestButton_);
  if (auto* kupang = panel->findChild("KupangAmount")) kupang->text = account::formatN0(profile(ctx_).ingameCoin);
  // The same threshold as in SendStoreToDB: the button appears only when there is at least 1 to
  // pay out.
  if (auto* refund = panel->find("Cards/Collect")) refund->setVisible(storeAmount >= 1);
}

// The rules decide from the cached balance and counter. Anything but Claimed, or a missing login
// manager, ends the call before cards_ is cleared, so the cards of the previous claim stay.
void ChikyBank::MoneySlotClaim() {
  auto& p = profile(ctx_);
  auto* l = login(ctx_);
  auto claim = economy::claimMoneySlot(p.ingameCoin, p.ingameClaimed, isGuest(ctx_));
  if (claim.status != economy::PiggyClaim::Status::Claimed || !l) return;
  cards_.clear();
  ProfileChange change;
  change.kupang = claim.kupangChange;
  change.claimed = claim.claimedChange;
  // p refers to the live profile, so the text must be built before applyProfileChange moves the
  // counter: a claim made at counter 2 is logged as "piggy slot 2".
  change.reason = "piggy slot " + std::to_string(p.ingameClaimed);
  deal(change);
  // The charge, the claim and the cards' releases in one write.
  if (!applyProfileChange(ctx_, change)) cards_.clear();
  // After a refused change cards_ is empty, so this call adds no refund and hides the card nodes.
  showCards();
  invoke("RepeatCheckFalse", kRedrawDelay, [this] { RefreshSlots(false); });
}

void ChikyBank::ChestStandardSlotClaim() {
  auto& p = profile(ctx_);
  auto* l = login(ctx_);
  auto claim = economy::claimChest(p.ingameClaimed, isGuest(ctx_));
  if (claim.status != economy::PiggyClaim::Status::Claimed || !l) return;
  cards_.clear();
  ProfileChange change;
  // Only the counter changes here. The chest takes no kupang, so the change carries no kupang
  // amount.
  change.claimed = claim.claimedChange;
  change.reason = "piggy chest";
  deal(change);
  if (!applyProfileChange(ctx_, change)) {
    cards_.clear();
    return;
  }
  // Reached only once the change was accepted. The looks need the reset because draw keeps
  // whatever a view omits: a slot missing from the next view would otherwise go on showing its
  // claimed look.
  openSlot = 0;
  // The slots start over empty.
  for (auto& look : looks_) look = economy::SlotLook{false, false, "0/100", 0};
  showCards();
  invoke("RepeatCheckFalse", kRedrawDelay, [this] { RefreshSlots(false); });
}

void ChikyBank::deal(ProfileChange& change) {
  const auto& presets = ctx_.catalogs().rewardPresets.preset;
  if (presets.empty()) return;
  const auto released = releasedLists(profile(ctx_));
  for (const auto& draw : economy::dealCards(*presets.at(0), *random)) {
    // A card judged against the lists as they were before this deal: two cards of one new item both
    // release it (the second release changes nothing), as they were dealt side by side.
    const auto verdict = economy::judgeCard(draw, ctx_.catalogs(), released);
    if (verdict.release) change.released.emplace_back(draw.kind, draw.code);
    cards_.push_back({draw, verdict});
  }
}

// Call it once per deal: it adds the refunds of all current cards to storeAmount, so a second call
// would count them twice. With 30 waiting and two cards refunding 0 and 20, storeAmount becomes
// 50, whether or not the card nodes exist.
void ChikyBank::showCards() {
  for (const auto& c : cards_) storeAmount += c.verdict.refund;
  if (auto* cardsNode = ctx_.world().ui().find(std::string(kPanel) + "/Cards")) {
    cardsNode->setVisible(true);
    for (std::size_t i = 0; i < 4; ++i) {
      auto* card = cardsNode->find("Card" + std::to_string(i));
      if (!card) continue;
      // With two cards dealt, Card0 and Card1 are shown while Card2 and Card3 are hidden, which
      // clears leftovers of a larger deal.
      card->setVisible(i < cards_.size());
      if (i >= cards_.size()) continue;
      const auto& c = cards_[i];
      if (auto* name = card->findChild("Name")) {
        name->text = economy::itemDisplayName(ctx_.catalogs(), c.draw.kind, c.draw.code);
        name->setVisible(c.verdict.release);  // the refund note takes its place
      }
      // The picture the items-received panel shows for the same item.
      const auto look = economy::cardLook(
          economy::ItemReceivedDetails::item(itemTypeOf(economy::Grant::item(c.draw.kind, c.draw.code)), c.draw.code),
          ctx_.catalogs(), economy::CardIcons{});
      if (auto* icon = card->findChild("Icon"); icon && look && !look->picture.empty()) icon->sprite = look->picture;
      if (auto* note = card->findChild("Duplicate")) {
        note->setVisible(!c.verdict.release);
        note->text = ctx_.text().text(ui::TextKeys::kCHIKYDUPLICATE) + "\n<size=22><color=#54FF00>+" +
                     std::to_string(c.verdict.refund) + " " + ctx_.text().text(ui::TextKeys::kKUPANG) +
                     "</color></size>";
      }
    }
  }
}

// Pays the collected sum in both currencies: a storeAmount of 50 gives 50 kesh and 50 kupang.
void ChikyBank::SendStoreToDB() {
  auto* l = login(ctx_);
  if (storeAmount < 1 || !l) return;
  ProfileChange change;
  change.kesh = storeAmount;
  change.kupang = storeAmount;
  change.countTotals = false;  // a refund is no new income
  change.reason = "piggy refund";
  // storeAmount is cleared only after the change was accepted, so a refused payout can be
  // collected again.
  if (!applyProfileChange(ctx_, change)) return;
  l->UpdateDisplayCurrency();
  storeAmount = 0;
  invoke("RepeatCheckTrue", kRedrawDelay, [this] { RefreshSlots(true); });
}

void ChikyBank::describe(nlohmann::json& out) const {
  out["openSlot"] = openSlot;
  out["balance"] = balance;
  out["storeAmount"] = storeAmount;
  out["chestButton"] = chestButton_;
  auto& slots = out["slots"] = nlohmann::json::array();
  for (const auto& look : looks_) {
    if (!look) {
      // A null entry keeps the array index equal to the slot number.
      slots.push_back(nullptr);
      continue;
    }
    slots.push_back({{"claimed", look->claimed},
                     {"claimButton", look->claimButton},
                     {"label", look->label},
                     {"picture", look->picture}});
  }
  auto& cards = out["cards"] = nlohmann::json::array();
  for (const auto& c : cards_)
    cards.push_back({{"code", c.draw.code}, {"released", c.verdict.release}, {"refund", c.verdict.refund}});
}

}  // namespace kop::money
