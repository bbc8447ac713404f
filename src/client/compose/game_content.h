#pragma once
// The whole game's content of a client: where each subsystem hooks its resource templates, controllers and
// named operations into a context. One line per subsystem in game_content.cpp.
//
//   ClientContextDef def;
//   def.content = gameContent();
#include <memory>

#include "client/content_hooks.h"

namespace kop::account {
class EmbeddedCloudBackend;
}

namespace kop::client {

// `options`: what of the game to compose (`ContentOptions::bot()` for a bot's client).
ContentHooks gameContent(ContentOptions options = {});

// In-process runs with no cloud address configured sign in to one embedded cloud (accounts, profiles
// and the web shop in memory, gone with the run) that all their clients share. The second points a
// client at it; call it before the client starts.
std::shared_ptr<account::EmbeddedCloudBackend> makeEmbeddedCloud();
void useEmbeddedCloud(ClientContext& ctx, account::EmbeddedCloudBackend& cloud);

}  // namespace kop::client
