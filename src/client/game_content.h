#pragma once
// Where each subsystem hooks its content into a client: resource templates, controllers and named
// operations. One line per subsystem in each function below.
#include <memory>

namespace kop::account {
class EmbeddedCloudBackend;
}

namespace kop::client {

class ClientContext;

// Called once when a context is created, before the first scene loads.
void registerGameContent(ClientContext& ctx);
// Called after a map scene ("Map01", ...) has been loaded and its map objects built.
void setUpMapScene(ClientContext& ctx);
// Called after the menu scene "MainMenu" has been loaded.
void setUpMenuScene(ClientContext& ctx);

// In-process runs with no cloud address configured sign in to one embedded cloud (accounts, profiles
// and the web shop in memory, gone with the run) that all their clients share. The second points a
// client at it; call it before the client starts.
std::shared_ptr<account::EmbeddedCloudBackend> makeEmbeddedCloud();
void useEmbeddedCloud(ClientContext& ctx, account::EmbeddedCloudBackend& cloud);

}  // namespace kop::client
