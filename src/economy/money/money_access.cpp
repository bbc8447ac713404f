#include "economy/money/money_access.h"

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "net/notifications.h"
#include "ui/localisation.h"

namespace kop::money {

using economy::ItemKind;

account::UserDataManager& profile(client::ClientContext& ctx) { return account::userData(ctx); }
account::LoginManager* login(client::ClientContext& ctx) { return ctx.controllers().get<account::LoginManager>(); }
bool isGuest(client::ClientContext& ctx) { return profile(ctx).isGuest(); }

economy::ItemLists ownedLists(const account::UserDataManager& p) {
  economy::ItemLists l;
  l.of(ItemKind::PoliceChar) = p.policeUnlockChars;
  l.of(ItemKind::RobberChar) = p.robberUnlockChars;
  l.of(ItemKind::Pet) = p.petUnlockChars;
  l.of(ItemKind::PoliceQuickchat) = p.policeQuickChat;
  l.of(ItemKind::RobberQuickchat) = p.robberQuickChat;
  l.of(ItemKind::Emote) = p.emoteUnlocks;
  return l;
}

economy::ItemLists releasedLists(const account::UserDataManager& p) {
  economy::ItemLists l;
  l.of(ItemKind::PoliceChar) = p.unlockBuyPolice;
  l.of(ItemKind::RobberChar) = p.unlockBuyRobber;
  l.of(ItemKind::Pet) = p.unlockBuyPet;
  l.of(ItemKind::PoliceQuickchat) = p.unlockBuyPoliceQuickchat;
  l.of(ItemKind::RobberQuickchat) = p.unlockBuyRobberQuickchat;
  l.of(ItemKind::Emote) = p.unlockBuyEmote;
  return l;
}

void grantItem(account::LoginManager& l, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar: return l.AddNewPoliceChar(code);
    case ItemKind::RobberChar: return l.AddNewRobberChar(code);
    case ItemKind::Pet: return l.AddNewPetChar(code);
    case ItemKind::PoliceQuickchat: return l.AddNewPoliceQuickchat(code);
    case ItemKind::RobberQuickchat: return l.AddNewRobberQuickchat(code);
    case ItemKind::Emote: return l.AddNewEmote(code);
  }
}

void releaseItem(account::LoginManager& l, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar: return l.AddNewUnlockBuyPolice(code);
    case ItemKind::RobberChar: return l.AddNewUnlockBuyRobber(code);
    case ItemKind::Pet: return l.AddNewUnlockBuyPet(code);
    case ItemKind::PoliceQuickchat: return l.AddNewUnlockBuyPoliceQuickchat(code);
    case ItemKind::RobberQuickchat: return l.AddNewUnlockBuyRobberQuickchat(code);
    case ItemKind::Emote: return l.AddNewUnlockBuyEmote(code);
  }
}

std::string describeGrant(const economy::Grant& g) {
  using W = economy::Grant::What;
  if (g.what == W::Kesh) return "KESH " + std::to_string(g.amount);
  if (g.what == W::Goldbar) return "GOLD " + std::to_string(g.amount);
  static const char* kinds[] = {"POLICECHAR", "ROBBERCHAR", "PETCHAR", "QUICKCHAT", "QUICKCHAT", "EMOTE"};
  return std::string(kinds[static_cast<int>(g.kind)]) + " " + g.code;
}

void showReceived(client::ClientContext& ctx, const std::vector<economy::Grant>& grants) {
  std::string content;
  for (const auto& g : grants) {
    using W = economy::Grant::What;
    std::string line = g.what == W::Kesh      ? account::formatN0(g.amount) + " " + ctx.text().text(ui::TextKeys::kKESH)
                       : g.what == W::Goldbar ? account::formatN0(g.amount) + " " + ctx.text().text(ui::TextKeys::kGOLDBAR)
                                              : g.code;
    content += (content.empty() ? "" : "\n") + line;
  }
  net::notifications(ctx).PopupBoxNotification(ctx.text().text(ui::TextKeys::kITEMRECEIVED), content);
}

void notice(client::ClientContext& ctx, ui::TextKey key) {
  net::notifications(ctx).PopupNotification(ctx.text().text(key));
}

}  // namespace kop::money
