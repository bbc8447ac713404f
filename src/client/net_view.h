#pragma once
// NetView: the component on every networked object (and on the few scene objects that take remote calls,
// with a fixed view id below 1000). It names the object on the network and carries its remote calls and
// state streams.
//
//   // in a component's awake(); calls are declared in their folder's table (remote_call.h):
//   view.registerRpc(calls::kPlayerFall, this, &PlayerControllerNet::PlayerFall);   // void PlayerFall(float)
//   view.addStreamed(this);                                                        // NetStreamed
//   // anywhere:
//   view.rpc(calls::kPlayerFall, net::RpcTarget::AllBuffered, 3.0f);
//   view.rpcTo(calls::kCaughtRobber, actor);
//
// Incoming calls are checked against the registration: an unknown name, a wrong argument count or a wrong
// argument type is logged and dropped. A name registered by several components runs on each of them, in
// registration order.
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/remote_call.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "platform/network.h"

namespace kop::client {

class ClientContext;

namespace detail {
inline net::Value toValue(bool v) { return v; }
inline net::Value toValue(int v) { return static_cast<int32_t>(v); }
inline net::Value toValue(float v) { return v; }
inline net::Value toValue(double v) { return static_cast<float>(v); }
inline net::Value toValue(const char* v) { return std::string(v); }
inline net::Value toValue(std::string v) { return v; }
inline net::Value toValue(Vec3 v) { return v; }

const char* valueTypeName(const net::Value& v);
}  // namespace detail

// Writes one owner's state into the outgoing stream packet, in a fixed order.
// Each value is built in place as its own alternative (which also spares GCC 12 a false "may be used
// uninitialised" alarm about the string alternative when the list grows).
class StreamWriter {
 public:
  explicit StreamWriter(net::ValueList& out) : out_(out) {}
  void write(bool v) { out_.emplace_back(std::in_place_type<bool>, v); }
  void write(int v) { out_.emplace_back(std::in_place_type<int32_t>, v); }
  void write(float v) { out_.emplace_back(std::in_place_type<float>, v); }
  void write(const std::string& v) { out_.emplace_back(std::in_place_type<std::string>, v); }
  void write(Vec3 v) { out_.emplace_back(std::in_place_type<Vec3>, v); }
  // 2-vectors travel as 3-vectors with z = 0.
  void write(Vec2 v) { out_.emplace_back(std::in_place_type<Vec3>, Vec3{v.x, v.y, 0}); }
  template <class T>
  StreamWriter& operator<<(const T& v) {
    write(v);
    return *this;
  }

 private:
  net::ValueList& out_;
};

// Reads a received stream packet in the order it was written. A read past the end or of the wrong type
// leaves `out` untouched, returns false and marks the reader failed; the rest of the packet is then ignored.
class StreamReader {
 public:
  explicit StreamReader(const net::ValueList& in) : in_(in) {}
  bool read(bool& out) { return take<bool>(out); }
  bool read(int& out) {
    int32_t v = 0;
    if (!take<int32_t>(v)) return false;
    out = v;
    return true;
  }
  bool read(float& out) { return take<float>(out); }
  bool read(std::string& out) { return take<std::string>(out); }
  bool read(Vec3& out) { return take<Vec3>(out); }
  bool read(Vec2& out) {
    Vec3 v;
    if (!take<Vec3>(v)) return false;
    out = v.xy();
    return true;
  }
  template <class T>
  StreamReader& operator>>(T& v) {
    read(v);
    return *this;
  }
  bool ok() const { return ok_; }
  size_t remaining() const { return ok_ ? in_.size() - pos_ : 0; }

 private:
  template <class W, class T>
  bool take(T& out) {
    if (!ok_ || pos_ >= in_.size() || !std::holds_alternative<W>(in_[pos_])) {
      ok_ = false;
      return false;
    }
    out = std::get<W>(in_[pos_++]);
    return true;
  }
  const net::ValueList& in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A component whose state the owner streams to the remote copies at the stream rate.
class NetStreamed {
 public:
  virtual ~NetStreamed() = default;
  virtual void writeStream(StreamWriter& out) = 0;
  // `serverSendTime`: the server's clock (s) when it relayed the packet.
  virtual void readStream(StreamReader& in, double serverSendTime) = 0;
};

class NetView : public engine::Component {
 public:
  NetView(ClientContext& ctx, int viewId, int ownerActor, std::string resource);
  ~NetView() override;

  std::string_view typeName() const override { return "NetView"; }
  void describe(nlohmann::json& out) const override;

  int viewId() const { return viewId_; }
  int ownerActor() const { return ownerActor_; }
  const std::string& resource() const { return resource_; }
  bool isSceneView() const { return viewId_ < 1000; }
  // Objects: created by this client. Scene views: this client is the master client.
  bool isMine() const;
  std::string ownerNickname() const;
  ClientContext& context() const { return ctx_; }

  // Registers `fn` of component `self` for the declared call. Its parameters are the declared types, each
  // by value or const reference. The call is skipped once `self` has been removed.
  template <class... D, class C, class... A>
  void registerRpc(const RemoteCall<D...>& call, C* self, void (C::*fn)(A...)) {
    static_assert(std::is_same_v<std::tuple<D...>, std::tuple<detail::Plain<A>...>>,
                  "the handler's parameters differ from the remote call's declaration");
    registerRpcByName(std::string(call.name()), self, fn);
  }

  // Sends the declared call on this object. Returns false when it could not be sent (not in a room...).
  template <class... D, class... G>
  bool rpc(const RemoteCall<D...>& call, net::RpcTarget target, G&&... args) {
    static_assert(sizeof...(D) == sizeof...(G), "wrong number of arguments for this remote call");
    static_assert((detail::argumentFits<G, D>() && ...), "an argument does not fit the remote call's declaration");
    return sendRpc(std::string(call.name()), target, 0, {detail::toValue(static_cast<D>(std::forward<G>(args)))...});
  }
  template <class... D, class... G>
  bool rpcTo(const RemoteCall<D...>& call, int actor, G&&... args) {
    static_assert(sizeof...(D) == sizeof...(G), "wrong number of arguments for this remote call");
    static_assert((detail::argumentFits<G, D>() && ...), "an argument does not fit the remote call's declaration");
    return sendRpc(std::string(call.name()), net::RpcTarget::Player, actor,
                   {detail::toValue(static_cast<D>(std::forward<G>(args)))...});
  }

  // The sender and the server time of the call being handled (valid inside a handler).
  int rpcSender() const { return currentSender_; }
  double rpcServerTime() const { return currentTime_; }
  // The running call's sender was the room's master when the server relayed it (also for a buffered call
  // replayed long after, when the master may be another player).
  bool rpcSenderWasMaster() const { return currentSenderWasMaster_; }

  // The calls registered on this view by components still present: name and signature ("(int,float)").
  struct RegisteredCall {
    std::string name;
    std::string signature;
  };
  std::vector<RegisteredCall> registeredCalls() const;

  // Streams: components listed here write (owner) and read (remote copies) in this order.
  void addStreamed(NetStreamed* component);
  void removeStreamed(NetStreamed* component);
  bool hasStreams() const { return !streamed_.empty(); }

  // Called by the context.
  void dispatchRpc(const net::RpcCall& call);
  void writeStreams(net::ValueList& out);
  void readStreams(const net::ValueList& values, double serverTime);
  void setOwnerActor(int actor) { ownerActor_ = actor; }

 private:
  // Registration under a name checked against a table by the typed form above.
  template <class C, class... A>
  void registerRpcByName(std::string name, C* self, void (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<engine::Component, C>, "remote calls are registered by components");
    Handler h;
    h.name = std::move(name);
    h.owner = self->handle();
    h.componentId = self->id();
    h.signature = detail::signatureOf<detail::Plain<A>...>();
    h.arity = sizeof...(A);
    h.invoke = [self, fn](const net::ValueList& args) -> std::string {
      return invokeChecked<C, detail::Plain<A>...>(self, fn, args, std::index_sequence_for<A...>{});
    };
    handlers_.push_back(std::move(h));
  }

  struct Handler {
    std::string name;
    engine::ObjectHandle owner;  // the registering component's object (the view's or a child)
    std::uint64_t componentId = 0;
    std::string signature;
    size_t arity = 0;
    std::function<std::string(const net::ValueList&)> invoke;  // returns "" or why the call was refused
  };

  template <class C, class... A, class F, size_t... I>
  static std::string invokeChecked(C* self, F fn, const net::ValueList& args, std::index_sequence<I...>) {
    if (args.size() != sizeof...(A))
      return "expected " + std::to_string(sizeof...(A)) + " argument(s), got " + std::to_string(args.size());
    std::string bad;
    ((bad.empty() && !std::holds_alternative<typename detail::RpcArg<A>::Wire>(args[I])
          ? (bad = "argument " + std::to_string(I + 1) + " should be " + detail::RpcArg<A>::name + ", got " +
                   detail::valueTypeName(args[I]))
          : bad),
     ...);
    if (!bad.empty()) return bad;
    (self->*fn)(static_cast<A>(std::get<typename detail::RpcArg<A>::Wire>(args[I]))...);
    return "";
  }

  bool sendRpc(const std::string& name, net::RpcTarget target, int actor, net::ValueList args);

  ClientContext& ctx_;
  int viewId_;
  int ownerActor_;
  std::string resource_;
  std::vector<Handler> handlers_;
  struct Streamed {
    NetStreamed* target;
    engine::ObjectHandle owner;  // empty when the streamed part is not a component
    std::uint64_t componentId;
  };
  std::vector<Streamed> streamed_;
  int currentSender_ = 0;
  double currentTime_ = 0;
  bool currentSenderWasMaster_ = false;
};

}  // namespace kop::client
