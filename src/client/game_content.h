#pragma once
// Where each subsystem hooks its content into a client: resource templates, controllers and named
// operations. One line per subsystem in each function below.
namespace kop::client {

class ClientContext;

// Called once when a context is created, before the first scene loads.
void registerGameContent(ClientContext& ctx);
// Called after a map scene ("Map01", ...) has been loaded and its map objects built.
void setUpMapScene(ClientContext& ctx);
// Called after the menu scene "MainMenu" has been loaded.
void setUpMenuScene(ClientContext& ctx);

}  // namespace kop::client
