#pragma once
// What the money features add to a scene: the main menu gets the advert and boost button, the piggy
// bank, the redeem panel, the bundles and the goldbar purchases; a map scene gets the boost's timer.
namespace kop::client {
class ClientContext;
}

namespace kop::money {

void setUpMenuMoney(client::ClientContext& ctx);
void setUpMapMoney(client::ClientContext& ctx);

}  // namespace kop::money
