#pragma once
// SceneDirector: the scenes of one client. "MainMenu" is the menu scene (the first of a run); each map of
// the map catalog is a map scene built from content/maps/<scene>.json (or the context's map source); a
// missing or broken map fails that scene's load (Scenes::loadError). It also follows the room service's scene loads:
// the incoming queue is paused from the request until the new scene is built, so no object or call lands in the scene
// being torn down.
#include <string>

#include "platform/network.h"

namespace kop::client {

class ClientContext;

inline constexpr const char* kMenuScene = "MainMenu";

class SceneDirector final : public net::NetworkListener {
 public:
  explicit SceneDirector(ClientContext& ctx);

  // Requests the load (applied at the end of the current or next frame). False for an unknown name.
  bool load(const std::string& name);
  bool isMapScene(const std::string& name) const;

  void onSceneLoadRequested(const std::string& scene) override;

 private:
  void registerScenes();
  void buildMapScene(const std::string& name);
  void afterLoad(const std::string& name);

  ClientContext& ctx_;
  bool pausedForLoad_ = false;
};

}  // namespace kop::client
