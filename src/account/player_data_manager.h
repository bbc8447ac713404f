#pragma once
// PlayerDataManager: the small writer a map scene uses for the end-of-match payout. It reads the balances
// of its own account back into the cache and writes "Coin" and "IngameCoin" as the cached value plus the
// amount. The payout calls AdjustCoin(points) and AdjustIngameCoin(points) for players with an account.
// Operations: "PlayerDataManager.AdjustCoin", "PlayerDataManager.AdjustIngameCoin", "PlayerDataManager.LoadUserData".
#include <cstdint>
#include <string>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class UserDataManager;

class PlayerDataManager : public engine::Component {
 public:
  explicit PlayerDataManager(client::ClientContext& ctx);
  ~PlayerDataManager() override;

  std::string_view typeName() const override { return "PlayerDataManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void LoadUserData();
  void AdjustCoin(std::int32_t amount);
  void AdjustIngameCoin(std::int32_t amount);

  std::string userlogID;  // copied from the profile cache when this object is created (if not empty)
  std::string userEmail;

 private:
  void adjust(const char* key, std::int32_t UserDataManager::*field, std::int32_t amount);
  client::ClientContext& ctx_;
  UserDataManager& data_;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Adds the writer to the current scene (the last one created is the client's instance).
PlayerDataManager& addPlayerDataManager(client::ClientContext& ctx);

}  // namespace kop::account
