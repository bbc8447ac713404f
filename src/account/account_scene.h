#pragma once
// Where the account code joins a client: the profile cache with the client itself, the sign-in controllers
// and screens with the menu scene, the payout writer with every map scene.
namespace kop::client {
class ClientContext;
}

namespace kop::account {

// The profile cache, kept for the life of the client.
void registerAccountContent(client::ClientContext& ctx);
// After the main menu is built: the sign-in screen and birth-date form layouts, LoginManager, LoginAccount,
// LoadingManager, HideOnGuestAccount and the name filter on the name field.
void setUpAccountMenuScene(client::ClientContext& ctx);
// PlayerDataManager.
void setUpAccountMapScene(client::ClientContext& ctx);

}  // namespace kop::account
