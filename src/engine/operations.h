#pragma once
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/status.h"

namespace kop::engine {

using OpArgs = std::vector<std::string>;
using OpFn = std::function<Status(const OpArgs&)>;

namespace detail {
template <class T>
std::optional<T> parseArg(const std::string& s);
}  // namespace detail

// A declared operation name, "Controller.Operation". Each folder declares the operations its components
// register in one table (X-macro, `KOP_DECLARE_OPERATION`), which also yields the list of them all:
//
//   #define KOP_NET_OPERATIONS(X) X(MenuManager, CreateRoom) X(MenuManager, QuickJoin) ...
//   namespace kop::net::ops {
//   KOP_NET_OPERATIONS(KOP_DECLARE_OPERATION)                             // kMenuManagerCreateRoom...
//   inline constexpr std::array kAll = {KOP_NET_OPERATIONS(KOP_OPERATION_ENTRY)};
//   }
//   world.ops().addSimple(ops::kMenuManagerCreateRoom, [this] { CreateRoom(); }, handle());
//
// The name's text is spelt by the macro from the two parts, so it stays exactly what layouts and scripts use.
class OperationName {
 public:
  consteval explicit OperationName(std::string_view name) : name_(name) {}
  constexpr std::string_view text() const { return name_; }
  constexpr operator std::string_view() const { return name_; }
  friend constexpr bool operator==(OperationName a, OperationName b) { return a.name_ == b.name_; }

 private:
  std::string_view name_;
};

// Named operations: "GameManager.HostStartOrCancel" -> a function taking its arguments as strings. Screens,
// automation scripts and tests reach controllers through it. An operation registered with an owner object is
// removed once that object is gone. Registering a name again replaces the earlier entry.
class Operations {
 public:
  void add(OperationName name, OpFn fn, ObjectHandle owner = {}) {
    addByName(std::string(name.text()), std::move(fn), owner);
  }
  template <class... A, class F>
  void addTyped(OperationName name, F fn, ObjectHandle owner = {}) {
    addTypedByName<A...>(std::string(name.text()), std::move(fn), owner);
  }
  void addSimple(OperationName name, std::function<void()> fn, ObjectHandle owner = {}) {
    addSimpleByName(std::string(name.text()), std::move(fn), owner);
  }

  void remove(std::string_view name);
  void removeOwner(ObjectHandle owner);
  bool has(std::string_view name) const;
  // The names registered now (owners alive), in name order.
  std::vector<std::string> names() const;

  // Runs the operation; failure for an unknown name (or one whose owner is gone) or bad arguments.
  Status invoke(std::string_view name, const OpArgs& args = {});

 private:
  // The registrations behind the typed forms above, under a name that comes from a table.
  void addByName(std::string name, OpFn fn, ObjectHandle owner = {});
  // Typed form: arguments are parsed from strings (int, float, double, bool "true"/"false"/"1"/"0",
  // std::string) and their count checked before `fn` runs.
  template <class... A, class F>
  void addTypedByName(std::string name, F fn, ObjectHandle owner = {}) {
    addByName(
        std::move(name),
        [fn = std::move(fn)](const OpArgs& args) -> Status {
          if (args.size() != sizeof...(A))
            return Status::failure("expects " + std::to_string(sizeof...(A)) + " argument(s), got " +
                                   std::to_string(args.size()));
          return callParsed<A...>(fn, args, std::index_sequence_for<A...>{});
        },
        owner);
  }
  // Convenience for operations that cannot fail and take no arguments.
  void addSimpleByName(std::string name, std::function<void()> fn, ObjectHandle owner = {});

  template <class... A, class F, std::size_t... I>
  static Status callParsed(F& fn, const OpArgs& args, std::index_sequence<I...>) {
    std::tuple<std::optional<A>...> parsed{detail::parseArg<A>(args[I])...};
    std::string bad;
    ((std::get<I>(parsed) ? void() : void(bad += (bad.empty() ? "" : ", ") + std::to_string(I + 1))), ...);
    if (!bad.empty()) return Status::failure("bad argument " + bad);
    if constexpr (std::is_same_v<decltype(fn(*std::get<I>(parsed)...)), Status>)
      return fn(*std::get<I>(parsed)...);
    else {
      fn(*std::get<I>(parsed)...);
      return Status::success();
    }
  }
  struct Entry {
    OpFn fn;
    ObjectHandle owner;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

namespace detail {
template <class T>
std::optional<T> parseArg(const std::string& s) {
  if constexpr (std::is_same_v<T, std::string>) {
    return s;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (s == "true" || s == "True" || s == "1") return true;
    if (s == "false" || s == "False" || s == "0") return false;
    return std::nullopt;
  } else {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
  }
}
}  // namespace detail

}  // namespace kop::engine

// X-macro helpers for the tables: an entry is `X(Controller, Operation)`.
#define KOP_DECLARE_OPERATION(Controller, Operation) \
  inline constexpr ::kop::engine::OperationName k##Controller##Operation{#Controller "." #Operation};
#define KOP_OPERATION_ENTRY(Controller, Operation) k##Controller##Operation,
