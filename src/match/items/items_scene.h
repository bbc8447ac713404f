#pragma once
// The items of a match: the templates every client registers once, and what a map scene adds (the item-box
// spawner, the flash overlay, the map's mud floors).
namespace kop::client {
class ClientContext;
}

namespace kop::match {

void registerItemContent(client::ClientContext& ctx);
void setUpItemsMapScene(client::ClientContext& ctx);

}  // namespace kop::match
