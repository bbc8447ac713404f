#pragma once
// RemoteCall<A...>: one remote call's name and the argument types it carries, declared once in the table of
// the folder whose components receive it. The sender and the registration both name the same constant, so a
// misspelt constant does not compile, a handler whose parameters differ from the declaration does not
// compile, and neither do arguments that do not convert to the declared types.
//
//   // avatar/avatar_calls.h, one line per call:
//   #define KOP_AVATAR_CALLS(X) X(PlayerFall, float) X(CaughtRobber) ...
//   namespace kop::avatar::calls {
//   KOP_AVATAR_CALLS(KOP_DECLARE_REMOTE_CALL)                                // kPlayerFall, kCaughtRobber...
//   inline constexpr std::array kAll = {KOP_AVATAR_CALLS(KOP_REMOTE_CALL_INFO)};   // every entry, by name
//   }
//   view.registerRpc(calls::kPlayerFall, this, &PlayerControllerNet::PlayerFall);  // void PlayerFall(float)
//   view.rpc(calls::kPlayerFall, net::RpcTarget::AllBuffered, 3.0f);
//
// The list of all entries comes from the same macro as the constants, so a declared call cannot be missing
// from it; the names test checks that every declared call is registered by some component and every
// registered one is declared.
#include <string>
#include <string_view>
#include <type_traits>

#include "core/vec.h"

namespace kop::client {

namespace detail {
// The parameter types a remote call may take, the value alternative each one travels as, and its name in
// signatures and logs.
template <class T>
struct RpcArg;
template <>
struct RpcArg<bool> {
  using Wire = bool;
  static constexpr const char* name = "bool";
};
template <>
struct RpcArg<int> {
  using Wire = int32_t;
  static constexpr const char* name = "int";
};
template <>
struct RpcArg<float> {
  using Wire = float;
  static constexpr const char* name = "float";
};
template <>
struct RpcArg<std::string> {
  using Wire = std::string;
  static constexpr const char* name = "string";
};
template <>
struct RpcArg<Vec3> {
  using Wire = Vec3;
  static constexpr const char* name = "Vec3";
};

template <class T>
using Plain = std::remove_cvref_t<T>;

// "(int,float)": how a registration describes its parameters.
template <class... A>
std::string signatureOf() {
  std::string s = "(";
  ((s += std::string(RpcArg<A>::name) + ","), ...);
  if (s.size() > 1) s.pop_back();
  return s + ")";
}

// An argument passed for a declared parameter: it must convert, and a number must not silently lose its
// kind (a float where an int is declared, a number where a bool is declared).
template <class Given, class Declared>
constexpr bool argumentFits() {
  using G = Plain<Given>;
  if constexpr (!std::is_convertible_v<Given, Declared>)
    return false;
  else if constexpr (std::is_same_v<Declared, bool>)
    return std::is_same_v<G, bool>;
  else if constexpr (std::is_integral_v<Declared>)
    return std::is_integral_v<G> && !std::is_same_v<G, bool>;
  else
    return true;
}
}  // namespace detail

template <class... A>
class RemoteCall {
  static_assert((std::is_same_v<A, detail::Plain<A>> && ...), "declare remote call arguments as plain types");

 public:
  // Names are literals of a declaration table (KOP_DECLARE_REMOTE_CALL), never built at run time.
  consteval explicit RemoteCall(std::string_view name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }
  static std::string signature() { return detail::signatureOf<A...>(); }

 private:
  std::string_view name_;
};

// One entry of a table's list of all its calls.
struct RemoteCallInfo {
  std::string_view name;
  std::string (*signature)();
};

}  // namespace kop::client

// X-macro helpers for the tables: an entry is `X(Name, ArgType...)`.
#define KOP_DECLARE_REMOTE_CALL(Name, ...) inline constexpr ::kop::client::RemoteCall<__VA_ARGS__> k##Name{#Name};
#define KOP_REMOTE_CALL_INFO(Name, ...) \
  ::kop::client::RemoteCallInfo{#Name, &::kop::client::RemoteCall<__VA_ARGS__>::signature},
