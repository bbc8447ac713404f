#pragma once
// The whole game's content of a client: where each subsystem hooks its resource templates, controllers and
// named operations into a context. One line per subsystem in game_content.cpp.
//
//   ClientContextDef def;
//   def.content = gameContent();
#include "client/content_hooks.h"

namespace kop::client {

ContentHooks gameContent();

}  // namespace kop::client
