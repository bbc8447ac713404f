#pragma once
// What a game adds to a client. The base (context, NetView, scenes, networked objects) knows only that
// there is content to hook in, so the game folders build on it without it knowing them; the whole game's
// hooks are client/compose/game_content.h's. A context without hooks is a bare client (base tests).
#include <functional>

#include "engine/map_vocabulary.h"

namespace kop::client {

class ClientContext;

// Which of the game's services the hooks compose into a client. A person's client has them all. A bot plays
// matches only: it signs in to nothing, reads no feed, buys nothing and hosts no bots, and each of those
// would start requests and threads of their own in every bot (`--bots 200` in the server).
struct ContentOptions {
  bool signIn = true;   // the sign-in screen, the profile it loads and writes, the player card
  bool feeds = true;    // news, the game configuration (the update check), billboards
  bool money = true;    // piggy bank, redeem codes, offers, adverts, the store and its sandbox
  bool shop = true;     // shop, loadouts, reward pop-ups
  bool botCrew = true;  // filling its rooms with bots of its own

  static ContentOptions bot() { return {false, false, false, false, false}; }
};

struct ContentHooks {
  using Hook = std::function<void(ClientContext&)>;
  Hook registerContent;                 // once, when the context is made, before the first scene loads
  Hook setUpMenuScene;                  // after the menu scene "MainMenu" has loaded
  Hook setUpMapScene;                   // after a map scene ("Map01", ...) has loaded and its map objects are built
  engine::MapVocabulary mapVocabulary;  // the object types of the game's maps
  ContentOptions options;               // read by the hooks as they compose
};

}  // namespace kop::client
