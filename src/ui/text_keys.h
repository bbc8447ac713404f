/*
 * Generates one typed constant per text key, plus an array of them all, from a single macro list.
 * The list takes another macro as its parameter and applies it to each key, so the constants and
 * the array cannot drift apart. Adding a key takes one X(...) entry, with a trailing backslash on
 * every entry but the last. Since a key becomes part of a C++ name, it may hold only characters
 * valid in an identifier.
 */
#pragma once
// The text keys the client's code looks up, declared once (scene labels carry their own keys in the
// layouts). The names test checks that every key here is present in every language table under
// content/text. A `TextKey` can only be made here, so code looks up nothing that is not declared:
//
//   ctx.text().text(TextKeys::kSTART)
#include <array>
#include <string_view>

// clang-format off
#define KOP_TEXT_KEYS(X) \
  X(START)                \
  X(CANCEL)               \
  X(FULL)                 \
  X(EMPTY)                \
  X(STILLSELECT)          \
  X(INGAMEAUTOSTART)      \
  X(INGAMEHOST)           \
  X(INGAMELEAVE)          \
  X(INGAMESECOND)         \
  X(CODECOPIED)           \
  X(CANNOTSWAP)           \
  X(AUTOSELECT)           \
  X(CHOOSEFORME)          \
  X(INGAMEPICKUP)         \
  X(MONEYBAG)             \
  X(ROBBERPENALTY)        \
  X(INGAMEPOLICEWIN)      \
  X(INGAMEROBBERWIN)      \
  X(NOTIFYASSIGNHOST)     \
  X(NOTIFYCAUGHTROBBER)   \
  X(NOTIFYESCAPED)        \
  X(NOTIFYHASENTERGAME)   \
  X(NOTIFYHASLEFT)        \
  X(NOTIFYHASPICKUP)      \
  X(NOTIFYRELEASEDBY)     \
  X(SUCCESSFULSPAWN)      \
  X(CONNECTEDSERVER)      \
  X(CONNECTEDTO)          \
  X(CLIENTTIMEOUT)        \
  X(DISCONNECTEDCAUSE)    \
  X(SERVER)               \
  X(RECONNECTSERVER)      \
  X(SERVERFULL)           \
  X(SERVERTIMEOUT)        \
  X(SAVING)               \
  X(CREATE)               \
  X(CREATING)             \
  X(ROOM)                 \
  X(ROOMNAMEEMPTY)        \
  X(JOIN)                 \
  X(JOININGROOM)          \
  X(CLOSED)               \
  X(VERMISMATCH)          \
  X(LINKNOTFOUND)         \
  X(PLEASEWAIT)           \
  X(SYSTEMTITLE)          \
  X(KICKBYHOST)           \
  X(HOSTLEFTROOM)         \
  X(IDLETOOLONG)          \
  X(LONEHOSTLEFT)          \
  X(YOUWIN)                \
  X(YOULOSE)          \
  X(ENCOUNTERBUG)         \
  X(LOGINCHECK)           \
  X(LOGINSTOP)            \
  X(LOGINFAILED)          \
  X(SIGNINREDIRECT)       \
  X(CONFIRMEMAILFIRST)    \
  X(REGISTERFAILED)       \
  X(PASSRESETSENT)        \
  X(PASSRESETFAILED)      \
  X(FORBIDDENNAME)        \
  X(NAMERESERVED)         \
  X(ALREADYCLAIM)         \
  X(CODEINVALID)          \
  X(GOLDBAR)              \
  X(SHOPPLZLINK)          \
  X(NOTENOUGHGOLDBAR)     \
  X(NOTENOUGHKUPANG)      \
  X(SHOPBUDDY)            \
  X(PURCHASEDFAILED)      \
  X(POTRAITCHANGED)       \
  X(CHIKYDUPLICATE)       \
  X(KUPANG)               \
  X(POLICE)               \
  X(ROBBER)               \
  X(EMOTE)                \
  X(QUICKCHATPOLICE)      \
  X(QUICKCHATROBBER)      \
  X(OTHER)                \
  X(CANNOTSPAWNLOBBY)     \
  X(GBOXMOBILE)           \
  X(GBOXPROBLEM)          \
  X(AVAILABLE)            \
  X(BOOSTDUR)             \
  X(KESH)                 \
  X(ITEMRECEIVED)         \
  X(ADVERTPLAYING)        \
  X(PURCHASEPENDING)      \
  X(TYPESOMETHING)        \
  X(UIBOTEASY)            \
  X(UIBOTNORMAL)          \
  X(UIBOTHARD)            \
  X(BLACKBOARD)           \
  X(SEND)                 \
  X(CLOSE)
// clang-format on

namespace kop::ui {

// A thin wrapper around a key's characters. It owns no storage, so copying one is cheap, and the
// string literals behind the constants live for the whole program.
class TextKey {
 public:
  constexpr std::string_view text() const { return key_; }
  // Compares the characters, not the addresses of the views.
  friend constexpr bool operator==(TextKey a, TextKey b) { return a.key_ == b.key_; }

 private:
  friend struct TextKeys;
  // Private and explicit, so a plain string cannot turn into a key by accident; the friend
  // declaration above lets TextKeys alone call it.
  constexpr explicit TextKey(std::string_view key) : key_(key) {}
  std::string_view key_;
};

// The list is expanded twice, first into the constants and then into the array that names them, so
// the constants must come first. Listing a key twice declares the same member twice and stops the
// build.
struct TextKeys {
// The ## joins the name and the # quotes it: X(START) becomes static constexpr TextKey
// kSTART{"START"};.
#define KOP_TEXT_KEY_CONSTANT(Key) static constexpr TextKey k##Key{#Key};
// Yields "kSTART," for the array. The comma after the last entry is legal in a braced list, and
// the array's size is deduced from the entries.
#define KOP_TEXT_KEY_ENTRY(Key) k##Key,
  KOP_TEXT_KEYS(KOP_TEXT_KEY_CONSTANT)
  static constexpr std::array kAll = {KOP_TEXT_KEYS(KOP_TEXT_KEY_ENTRY)};
#undef KOP_TEXT_KEY_CONSTANT
#undef KOP_TEXT_KEY_ENTRY
};

}  // namespace kop::ui
