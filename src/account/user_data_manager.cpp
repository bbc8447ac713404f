/*
 * Holds the player's profile values in a component that outlives scene loads, and drives the sync
 * that carries cloud reads and writes. userData finds it in the controller registry or creates it;
 * awake registers it along with a small lobby view, and the destructor takes both entries back.
 * Every update pumps the sync first and then shows or hides a label according to the writes still
 * waiting for acknowledgement.
 */
#include "account/user_data_manager.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/login_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"
#include "ui/text_keys.h"

namespace kop::account {
namespace {
constexpr const char* kSavingLabelPath = "SavingCanvas/Saving";
}  // namespace

// The sync gets a function instead of a database pointer, so the database is looked up in the
// account services when the sync asks. The function refers to ctx, which therefore has to outlive
// sync_.
UserDataManager::UserDataManager(client::ClientContext& ctx)
    : ctx_(ctx), sync_([&ctx]() -> platform::CloudDatabase* { return accountServices(ctx).database; }, ctx.logger()) {}

UserDataManager::~UserDataManager() {
  // One flag covers both entries, because awake adds the lobby view only after its own
  // registration succeeded. The view is a member, so its entry must not outlast this object.
  if (registered_) {
    ctx_.controllers().unregisterInstance(this);
    ctx_.controllers().unregisterInstance<net::LobbyProfile>(&lobbyView_);
  }
}

void UserDataManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "UserDataManager");
  // A component that was refused removes itself and stops here, so it neither registers a lobby
  // view nor attaches to the queue file.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  ctx_.controllers().registerInstance<net::LobbyProfile>(&lobbyView_, "LobbyProfile");
  world().dontDestroyOnLoad(gameObject());
  // The queue belongs to the player's home; a run without one keeps it in memory.
  std::filesystem::path queueFile;
  if (!ctx_.homeDir().empty()) queueFile = std::filesystem::path(ctx_.homeDir()) / "profile_writes.json";
  // The user ID is passed as a function because it changes while the queue lives: ClearVariables
  // empties it, for one.
  sync_.keepUnacknowledgedIn(queueFile, [this] { return userID; });
}

void UserDataManager::update() {
  sync_.pump(ctx_.now());
  const bool saving = sync_.unacknowledged() > 0;
  auto* label = ctx_.world().ui().find(kSavingLabelPath);
  // The label is not built until the first write has to wait. Once it exists, the code below runs
  // every time, which is what hides it again when the count drops to 0.
  if (!label && !saving) return;
  if (!label) {
    // Its own small root, kept across scene loads like the notices, in a corner nothing else uses.
    auto& root = ctx_.world().ui().addRoot("SavingCanvas");
    root.dontDestroyOnLoad = true;
    root.sortingOrder = 90;
    root.rect.anchorMin = {0, 0};
    root.rect.anchorMax = {1, 1};
    root.rect.size = {0, 0};
    label = &root.addChild("Saving", engine::UiKind::Label);
    // Anchor and pivot share one corner, so position is the gap to it: 16 units in from the right
    // edge and 12 vertically. At a width of 220 the label covers 16 to 236 units from that edge.
    label->rect.anchorMin = label->rect.anchorMax = {1, 0};
    label->rect.pivot = {1, 0};
    label->rect.position = {-16, 12};
    label->rect.size = {220, 36};
  }
  label->text = ctx_.text().text(ui::TextKeys::kSAVING);
  label->setVisible(saving);
}

void UserDataManager::onDestroy() {
  // A component that was refused in awake skips this, so its removal does not log the reset of a
  // start click.
  if (registered_) OnApplicationQuit();
}

void UserDataManager::ClearVariables() {
  coin = diamond = ingameCoin = ingameClaimed = 0;
  userID.clear();
  email.clear();
  platform.clear();
  username.clear();
  birthday.clear();
  gender.clear();
  // Going through pointers clears the member lists themselves. A new profile list has to be added
  // here too, or one player's entries remain for the next.
  for (CodeList* l : {&policeUnlockChars, &robberUnlockChars, &petUnlockChars, &codeRedeemed, &policeQuickChat,
                      &robberQuickChat, &emoteUnlocks, &unlockBuyPolice, &unlockBuyRobber, &unlockBuyPet,
                      &unlockBuyPoliceQuickchat, &unlockBuyRobberQuickchat, &unlockBuyEmote, &currentQuickslotPolice,
                      &currentQuickslotRobber, &currentEmoteSlot})
    l->clear();
}

void UserDataManager::StartHasClicked() { startAlreadyClicked = true; }

// Returns at once; onAssignSlotList runs when the delay is over.
void UserDataManager::assignSlotListAfter(double seconds) {
  invoke("DelayAssign", seconds, [this] { onAssignSlotList(); });
}

void UserDataManager::OnApplicationQuit() {
  startAlreadyClicked = false;
  ctx_.log().info("Start Click False");
}

bool UserDataManager::isGuest() const {
  // Asks the stored preference, not the platform field, so the answer does not change when
  // ClearVariables empties that field.
  return ui::parseSignInPlatform(ctx_.world().prefs().getString(ui::prefs::kPlatform)) == ui::SignInPlatform::Guest;
}

bool UserDataManager::ownsCharacter(bool police, const std::string& code) const {
  // Only the list of the given role is searched, by exact code: a robber's code asked for with
  // police = true gives false, and so does an empty list. The unlockBuy lists are not consulted.
  const auto& list = police ? policeUnlockChars : robberUnlockChars;
  return std::find(list.begin(), list.end(), code) != list.end();
}

void UserDataManager::describe(nlohmann::json& out) const {
  // The web shop token is a secret and stays out of snapshots.
  out["hasWebShopToken"] = !webShopToken.empty();
  out["userID"] = userID;
  out["email"] = email;
  out["platform"] = platform;
  out["username"] = username;
  out["birthday"] = birthday;
  out["gender"] = gender;
  out["coin"] = coin;
  out["totalCollectedCoin"] = totalCollectedCoin;
  out["diamond"] = diamond;
  out["totalCollectedDiamond"] = totalCollectedDiamond;
  out["ingameCoin"] = ingameCoin;
  out["totalCollectedIngameCoin"] = totalCollectedIngameCoin;
  out["ingameClaimed"] = ingameClaimed;
  out["policeUnlockChars"] = policeUnlockChars;
  out["robberUnlockChars"] = robberUnlockChars;
  out["petUnlockChars"] = petUnlockChars;
  out["codeRedeemed"] = codeRedeemed;
  out["policeQuickChat"] = policeQuickChat;
  out["robberQuickChat"] = robberQuickChat;
  out["emoteUnlocks"] = emoteUnlocks;
  out["unlockBuyPolice"] = unlockBuyPolice;
  out["unlockBuyRobber"] = unlockBuyRobber;
  out["unlockBuyPet"] = unlockBuyPet;
  out["unlockBuyPoliceQuickchat"] = unlockBuyPoliceQuickchat;
  out["unlockBuyRobberQuickchat"] = unlockBuyRobberQuickchat;
  out["unlockBuyEmote"] = unlockBuyEmote;
  out["currentQuickslotPolice"] = currentQuickslotPolice;
  out["currentQuickslotRobber"] = currentQuickslotRobber;
  out["currentEmoteSlot"] = currentEmoteSlot;
  out["userHasLogin"] = userHasLogin;
  out["startAlreadyClicked"] = startAlreadyClicked;
  // Cloud reads and writes not answered yet: a script waits for 0 before it quits.
  out["cloudRequestsInFlight"] = sync_.inFlight();
  // Writes the cloud has not acknowledged yet (queued to be sent again included); "saving..." shows while > 0.
  out["unacknowledgedWrites"] = sync_.unacknowledged();
}

void UserDataManager::LobbyView::setUserName(const std::string& name) {
  // The new name goes to the login manager, and username is not changed here. With no login
  // manager registered, the call does nothing.
  if (auto* login = owner_.ctx_.controllers().get<LoginManager>()) login->SetUsernameCloud(name);
}

UserDataManager& userData(client::ClientContext& ctx) {
  // Looks before it creates, so callers share one instance: once awake has registered the new
  // component, later calls return it from here.
  if (auto* u = ctx.controllers().get<UserDataManager>()) return *u;
  auto& obj = ctx.world().create("UserDataManager");
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<UserDataManager>(ctx);
}

}  // namespace kop::account
