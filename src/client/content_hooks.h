#pragma once
// What a game adds to a client. The base (context, NetView, scenes, networked objects) knows only that
// there is content to hook in, so the game folders build on it without it knowing them; the whole game's
// hooks are client/compose/game_content.h's. A context without hooks is a bare client (base tests).
#include <functional>

#include "engine/map_vocabulary.h"

namespace kop::client {

class ClientContext;

struct ContentHooks {
  using Hook = std::function<void(ClientContext&)>;
  Hook registerContent;                 // once, when the context is made, before the first scene loads
  Hook setUpMenuScene;                  // after the menu scene "MainMenu" has loaded
  Hook setUpMapScene;                   // after a map scene ("Map01", ...) has loaded and its map objects are built
  engine::MapVocabulary mapVocabulary;  // the object types of the game's maps
};

}  // namespace kop::client
