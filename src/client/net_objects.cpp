/*
 * Maps view ids to local object copies and keeps that map in step with the room service. Creation
 * reports lead to build, which tracks the new view. Destruction, a leaving player and a lost room
 * lead to removeLocal. Remote calls and state packets are looked up through view, which filters
 * out stale entries. Ids below 1000 belong to scene objects, and the bulk removals skip them.
 */
#include "client/net_objects.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"

namespace kop::client {

NetworkedObjects::NetworkedObjects(ClientContext& ctx) : ctx_(ctx) {}
NetworkedObjects::~NetworkedObjects() = default;

engine::ObjectHandle NetworkedObjects::instantiate(const std::string& resource, Vec3 position, float rotation) {
  // Checked before asking the service, so that a name with no template here is never announced to
  // the room.
  if (resource.empty() || !ctx_.resources().has(resource)) {
    ctx_.log().error("cannot create networked object '{}': no template of that name", resource);
    return {};
  }
  auto& net = ctx_.net();
  // The service reports our own creation at once, so the copy exists when createObject returns.
  int id = net.createObject(resource, position, Vec3{0, 0, rotation});
  if (id == 0) {
    ctx_.log().error("cannot create networked object '{}': refused by the room service", resource);
    return {};
  }
  auto it = views_.find(id);
  if (it == views_.end()) {
    // A service that reports creations later: build our copy now; the report then finds it.
    if (const auto* o = net.object(id)) build(*o);
    it = views_.find(id);
  }
  return it == views_.end() ? engine::ObjectHandle{} : it->second.object;
}

// Returns false for a dead handle, an object without a NetView, a scene view or a refusal by the
// service. Outside a room there is nobody to ask, so the copy is just removed locally.
bool NetworkedObjects::destroy(engine::ObjectHandle object) {
  auto* obj = object.get();
  if (!obj) return false;
  auto* v = obj->getComponent<NetView>();
  if (!v || v->isSceneView()) return false;
  int id = v->viewId();
  auto& net = ctx_.net();
  bool sent = net.inRoom() && net.destroyObject(id);
  if (!sent && net.inRoom()) {
    ctx_.log().warn("room service refused to destroy view {}", id);
    return false;
  }
  // Harmless if the service has already reported the destruction and onObjectDestroyed removed the
  // entry, because removeLocal ignores unknown ids.
  removeLocal(id);
  return true;
}

bool NetworkedObjects::destroyPlayerObjects(int actor) {
  auto& net = ctx_.net();
  if (net.inRoom() && !net.destroyPlayerObjects(actor)) return false;
  // Ids are collected first because removeLocal erases from views_, which would invalidate the
  // iterator of a loop over it. The owner is read from the id: view 3017 gives 3017 / 1000 = 3, so
  // it goes with actor 3.
  std::vector<int> ids;
  for (const auto& [id, h] : views_)
    if (id >= 1000 && id / 1000 == actor) ids.push_back(id);
  for (int id : ids) removeLocal(id);
  return true;
}

// Stores the component id beside the pointer, so that view can tell when the NetView is gone
// although its object still lives. An existing entry under the same id is replaced.
void NetworkedObjects::track(NetView& view) { views_[view.viewId()] = Entry{view.handle(), &view, view.id()}; }

NetView* NetworkedObjects::view(int viewId) const {
  auto it = views_.find(viewId);
  if (it == views_.end()) return nullptr;
  auto* obj = it->second.object.get();
  if (!obj || obj->pendingDestroy() || !obj->hasComponentId(it->second.componentId)) return nullptr;
  return it->second.view;
}

std::vector<NetView*> NetworkedObjects::objectViews() const {
  std::vector<NetView*> out;
  for (const auto& [id, h] : views_)
    if (id >= 1000)
      if (auto* v = view(id)) out.push_back(v);
  return out;
}

NetView& NetworkedObjects::addSceneView(engine::GameObject& object, int viewId) {
  // Ids from 1000 up would be treated as networked objects and removed on leaving the room.
  if (viewId <= 0 || viewId >= 1000) {
    ctx_.log().error("scene view id {} is outside 1..999; using 999", viewId);
    viewId = 999;
  }
  if (auto* old = view(viewId); old && &old->gameObject() != &object)
    ctx_.log().warn("scene view id {} was held by '{}'; '{}' takes it over", viewId, old->gameObject().name(),
                    object.name());
  auto& v = object.addComponent<NetView>(ctx_, viewId, 0, std::string());
  track(v);
  return v;
}

// The object is placed and its view tracked before the factory runs, so components the factory
// adds can already find the NetView and its id. Only the z part of the rotation is used, which is
// where instantiate puts its angle.
void NetworkedObjects::build(const net::NetObject& o) {
  const ResourceFactory* factory = ctx_.resources().find(o.resource);
  if (!factory) {
    ctx_.log().error("networked object {} of actor {} names the unknown resource '{}'; not built", o.viewId, o.owner,
                     o.resource);
    return;
  }
  auto& obj = ctx_.world().create(o.resource);
  obj.setPosition(o.position);
  obj.setRotation(o.rotation.z);
  track(obj.addComponent<NetView>(ctx_, o.viewId, o.owner, o.resource));
  (*factory)(ctx_, obj);
}

void NetworkedObjects::removeLocal(int viewId) {
  auto it = views_.find(viewId);
  if (it == views_.end()) return;
  if (auto* obj = it->second.object.get()) ctx_.world().destroy(*obj);
  views_.erase(it);
}

// Scene views stay tracked, since their objects belong to the scene and not to the room.
void NetworkedObjects::removeAllObjects() {
  std::vector<int> ids;
  for (const auto& [id, h] : views_)
    if (id >= 1000) ids.push_back(id);
  for (int id : ids) removeLocal(id);
}

void NetworkedObjects::prune() {
  std::erase_if(views_, [](const auto& e) { return !e.second.object.get(); });
}

// Sends one packet per view that is ours, active and has streamed parts. The value list is reused
// between views, so it must be cleared before each one; a view that writes nothing sends nothing.
void NetworkedObjects::sendStreams() {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  net::ValueList values;
  for (const auto& [id, e] : views_) {
    auto* v = view(id);
    if (!v || !v->hasStreams() || !v->isMine() || !v->gameObject().activeInHierarchy()) continue;
    values.clear();
    v->writeStreams(values);
    if (!values.empty()) net.sendStream(id, values);
  }
}

void NetworkedObjects::onObjectCreated(const net::NetObject& object) {
  // A live copy means the report is a repeat, or that instantiate has already built the object. A
  // stale entry does not count, so the object is built afresh.
  if (view(object.viewId)) return;
  build(object);
}

void NetworkedObjects::onObjectDestroyed(int viewId) { removeLocal(viewId); }

void NetworkedObjects::onPlayerLeft(const net::PlayerView& player) {
  // The service also reports each destruction; removing here keeps the copies right whatever the order.
  std::vector<int> ids;
  for (const auto& [id, h] : views_)
    if (id >= 1000)
      if (auto* v = view(id); v && v->ownerActor() == player.actorNumber) ids.push_back(id);
  for (int id : ids) removeLocal(id);
}

void NetworkedObjects::onLeftRoom() { removeAllObjects(); }
void NetworkedObjects::onDisconnected(net::DisconnectCause) { removeAllObjects(); }

void NetworkedObjects::onRpc(const net::RpcCall& call) {
  auto* v = view(call.viewId);
  if (!v) {
    ctx_.log().warn("dropped remote call {} for view {}: no such object here", call.method, call.viewId);
    return;
  }
  v->dispatchRpc(call);
}

void NetworkedObjects::onStream(const net::StreamPacket& packet) {
  auto* v = view(packet.viewId);
  // Our own copy is the source of the state, so an incoming packet must not overwrite it.
  if (!v || v->isMine()) return;
  if (packet.senderActor != v->ownerActor() && !v->isSceneView()) {
    ctx_.log().warn("dropped a state packet for view {} from actor {}, who does not own it", packet.viewId,
                    packet.senderActor);
    return;
  }
  v->readStreams(packet.values, packet.serverTime);
}

}  // namespace kop::client
