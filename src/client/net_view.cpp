/*
 * Carries remote calls and state streams for one networked object. Incoming calls go through
 * dispatchRpc to the handlers registered under their name, with the sender details held in members
 * while they run. Streams have no field names: writeStreams and readStreams walk the same
 * component list, so owner and copies must add their components in the same order. Handlers and
 * streamed components are paired with an object handle and a component id, which show whether the
 * component still exists.
 */
#include "client/net_view.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"

namespace kop::client {

// The case numbers follow the order of the alternatives in net::Value, so reordering that variant
// would put wrong type names into the warnings.
const char* detail::valueTypeName(const net::Value& v) {
  switch (v.index()) {
    case 0:
      return "bool";
    case 1:
      return "int";
    case 2:
      return "float";
    case 3:
      return "string";
    default:
      return "Vec3";
  }
}

NetView::NetView(ClientContext& ctx, int viewId, int ownerActor, std::string resource)
    : ctx_(ctx), viewId_(viewId), ownerActor_(ownerActor), resource_(std::move(resource)) {}

NetView::~NetView() = default;

void NetView::describe(nlohmann::json& out) const {
  out["viewId"] = viewId_;
  out["ownerActor"] = ownerActor_;
  out["resource"] = resource_;
  out["isMine"] = isMine();
}

// Outside a room there is no master, so scene views count as ours. Owner 0 means no owner and must
// not match a local actor of 0.
bool NetView::isMine() const {
  auto& net = ctx_.net();
  if (isSceneView()) return net.inRoom() ? net.isMasterClient() : true;
  return ownerActor_ != 0 && ownerActor_ == net.localActor();
}

std::string NetView::ownerNickname() const {
  auto& net = ctx_.net();
  int actor = isSceneView() ? net.masterActor() : ownerActor_;
  if (const auto* p = net.player(actor)) return p->nickname;
  return {};
}

std::vector<NetView::RegisteredCall> NetView::registeredCalls() const {
  std::vector<RegisteredCall> out;
  for (const auto& h : handlers_) {
    const engine::GameObject* owner = h.owner.get();
    if (owner && owner->hasComponentId(h.componentId)) out.push_back({h.name, h.signature});
  }
  return out;
}

// The actor matters only for the Player target; rpc passes 0 for the others.
bool NetView::sendRpc(const std::string& name, net::RpcTarget target, int actor, net::ValueList args) {
  auto& net = ctx_.net();
  bool sent = target == net::RpcTarget::Player ? net.rpcToPlayer(viewId_, name, actor, args)
                                               : net.rpc(viewId_, name, target, args);
  if (!sent) ctx_.log().warn("remote call {} on view {} could not be sent", name, viewId_);
  return sent;
}

void NetView::dispatchRpc(const net::RpcCall& call) {
  bool found = false;
  // Saved and restored because a handler may cause another call to be dispatched on this view
  // before it returns; the outer handler must then still see its own sender and time.
  int prevSender = currentSender_;
  double prevTime = currentTime_;
  bool prevWasMaster = currentSenderWasMaster_;
  currentSender_ = call.senderActor;
  currentTime_ = call.sentServerTime;
  currentSenderWasMaster_ = call.senderWasMaster;
  // By index, over the handlers present now: a handler may register more (which may move the vector).
  const size_t count = handlers_.size();
  for (size_t i = 0; i < count; ++i) {
    if (handlers_[i].name != call.method) continue;
    // Set before the component check, so a call whose component was removed is skipped quietly and
    // not reported as an unknown method.
    found = true;
    engine::GameObject* owner = handlers_[i].owner.get();
    if (!owner || !owner->hasComponentId(handlers_[i].componentId)) continue;  // the component is gone
    // Copied because the handler may register more calls, and a growing vector would move the
    // function while it runs.
    auto invoke = handlers_[i].invoke;
    if (auto why = invoke(call.args); !why.empty())
      ctx_.log().warn("dropped remote call {}{} on view {} from actor {}: {}", call.method, handlers_[i].signature,
                      viewId_, call.senderActor, why);
  }
  if (!found)
    ctx_.log().warn("dropped remote call {} on view {} ({}) from actor {}: no such method", call.method, viewId_,
                    resource_, call.senderActor);
  currentSender_ = prevSender;
  currentTime_ = prevTime;
  currentSenderWasMaster_ = prevWasMaster;
}

// Adding a component twice has no effect; a second entry would write its values twice and shift
// all that follow. A part that is not a component keeps a null owner and is taken as present, so
// it must be removed with removeStreamed before it is destroyed.
void NetView::addStreamed(NetStreamed* component) {
  if (!component) return;
  for (const auto& s : streamed_)
    if (s.target == component) return;
  Streamed s{component, {}, 0};
  if (auto* c = dynamic_cast<engine::Component*>(component)) {
    s.owner = c->handle();
    s.componentId = c->id();
  }
  streamed_.push_back(s);
}

void NetView::removeStreamed(NetStreamed* component) {
  std::erase_if(streamed_, [&](const Streamed& s) { return s.target == component; });
}

void NetView::writeStreams(net::ValueList& out) {
  StreamWriter w(out);
  // Entries of removed components go first, because their target pointers may no longer be valid.
  std::erase_if(streamed_, [](const Streamed& s) {
    return !s.owner.isNull() && !(s.owner.get() && s.owner.get()->hasComponentId(s.componentId));
  });
  for (auto& s : streamed_) s.target->writeStream(w);
}

void NetView::readStreams(const net::ValueList& values, double serverTime) {
  StreamReader r(values);
  for (auto& s : streamed_) {
    if (!s.owner.isNull() && !(s.owner.get() && s.owner.get()->hasComponentId(s.componentId))) continue;
    s.target->readStream(r, serverTime);
    // All components share one read position. If the first reads a Vec3 and a float, the second
    // starts at index 2, so after a failed read the later ones have no reliable place to start.
    // Components read before the failure keep their new state.
    if (!r.ok()) {
      ctx_.log().warn("dropped the rest of a state packet for view {} ({}): it does not match its readers", viewId_,
                      resource_);
      return;
    }
  }
}

}  // namespace kop::client
