/*
 * Pays amounts into the coin balances held in the shared UserDataManager cache and in the cloud
 * profile. On waking, the component takes over as the registered instance, copies the account's ID
 * and exposes its methods as operations. A payout starts a record read, adds the amount to the
 * cached balance and hands the sync object both the old and the new value.
 */
#include "account/player_data_manager.h"

#include <nlohmann/json.hpp>

#include "account/account_operations.h"
#include "account/cloud/profile_schema.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::account {

PlayerDataManager::PlayerDataManager(client::ClientContext& ctx) : ctx_(ctx), data_(userData(ctx)) {}

PlayerDataManager::~PlayerDataManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void PlayerDataManager::awake() {
  // The last one created is the instance.
  if (auto* earlier = ctx_.controllers().get<PlayerDataManager>()) {
    ctx_.controllers().unregisterInstance(earlier);
    // With the flag cleared, the replaced instance's destructor leaves the newer registration
    // alone.
    earlier->registered_ = false;
  }
  registered_ = ctx_.controllers().registerDescribed(this, "PlayerDataManager");
  if (!data_.userID.empty()) userlogID = data_.userID;
  userEmail = data_.email;
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kPlayerDataManagerLoadUserData, [this] { LoadUserData(); }, h);
  ops.addTyped<int>(
      ops::kPlayerDataManagerAdjustCoin, [this](int v) { AdjustCoin(v); }, h);
  ops.addTyped<int>(
      ops::kPlayerDataManagerAdjustIngameCoin, [this](int v) { AdjustIngameCoin(v); }, h);
}

void PlayerDataManager::LoadUserData() {
  UserDataManager* data = &data_;
  // The callback holds the cache, not this component, so it does not depend on the component still
  // existing. A balance that is absent or does not parse leaves the cached one as it was.
  data_.sync().read(userlogID, [data](const std::optional<nlohmann::json>& record) {
    if (!record) return;
    if (record->contains("Coin"))
      if (auto v = parseProfileInt((*record)["Coin"])) data->coin = *v;
    if (record->contains("IngameCoin"))
      if (auto v = parseProfileInt((*record)["IngameCoin"])) data->ingameCoin = *v;
  });
}

void PlayerDataManager::adjust(const char* key, std::int32_t UserDataManager::*field, std::int32_t amount) {
  if (userlogID.empty()) return;  // no account: nothing to pay into
  LoadUserData();
  const auto base = data_.*field;
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
  // -2147483648.
  data_.*field = static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(amount));
  // A cached 100 and an amount of 25 send base 100 and value 125.
  data_.sync().writeFrom(userlogID, key, base, data_.*field);
}

void PlayerDataManager::AdjustCoin(std::int32_t amount) { adjust("Coin", &UserDataManager::coin, amount); }
void PlayerDataManager::AdjustIngameCoin(std::int32_t amount) {
  adjust("IngameCoin", &UserDataManager::ingameCoin, amount);
}

void PlayerDataManager::describe(nlohmann::json& out) const {
  out["userlogID"] = userlogID;
  out["userEmail"] = userEmail;
}

PlayerDataManager& addPlayerDataManager(client::ClientContext& ctx) {
  auto& obj = ctx.world().create("PlayerDataManager");
  return obj.addComponent<PlayerDataManager>(ctx);
}

}  // namespace kop::account
