#pragma once
// NetworkedObjects: one context's copies of the room's networked objects. It builds each object from its
// resource template when the room service reports its creation (for this client's own creations too),
// removes it when it is destroyed or its owner leaves, routes remote calls and state packets to the
// object's NetView, and sends the owned objects' streams. Internal to the client context.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "platform/network.h"

namespace kop::engine {
class GameObject;
}

namespace kop::client {

class ClientContext;
class NetView;

class NetworkedObjects final : public net::NetworkListener {
 public:
  explicit NetworkedObjects(ClientContext& ctx);
  ~NetworkedObjects() override;

  engine::ObjectHandle instantiate(const std::string& resource, Vec3 position, float rotationDegrees);
  bool destroy(engine::ObjectHandle object);
  bool destroyPlayerObjects(int actor);

  NetView* view(int viewId) const;
  std::vector<NetView*> objectViews() const;  // networked objects only, by view id
  NetView& addSceneView(engine::GameObject& object, int viewId);

  // Writes and sends the state of every owned object that streams.
  void sendStreams();
  // Drops entries whose objects are gone (a scene load destroys the scene's copies).
  void prune();

  // NetworkListener.
  void onObjectCreated(const net::NetObject& object) override;
  void onObjectDestroyed(int viewId) override;
  void onPlayerLeft(const net::PlayerView& player) override;
  void onLeftRoom() override;
  void onDisconnected(net::DisconnectCause cause) override;
  void onRpc(const net::RpcCall& call) override;
  void onStream(const net::StreamPacket& packet) override;

 private:
  void build(const net::NetObject& object);
  void removeLocal(int viewId);
  void removeAllObjects();

  ClientContext& ctx_;
  struct Entry {
    engine::ObjectHandle object;  // the object carrying the view
    NetView* view = nullptr;      // valid while `object` still has component `componentId`
    std::uint64_t componentId = 0;
  };
  void track(NetView& view);
  std::map<int, Entry> views_;
};

}  // namespace kop::client
