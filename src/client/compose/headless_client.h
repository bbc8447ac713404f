#pragma once
// ScriptClient: one headless client driven by an automation script. The runner steps every client's
// context frame by frame; before each frame the client advances its script: instant commands run at
// once, waiting ones (wait, chase, room, spawn) hold the script until done or timed out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>
#include "client/compose/headless_script.h"

#include "engine/handle.h"
#include "platform/network.h"

namespace kop::client {

class ClientContext;
class HeadlessVoice;

struct ScriptClientDef {
  double commandTimeout = 20.0;  // seconds a room or spawn command may take
  int clientIndex = 1;           // replaces ${CLIENT} in arguments
  std::ostream* out = nullptr;   // where `dump` without a file writes (default: stdout)
  bool canScreenshot = false;    // only a graphical client can
  std::function<std::string(const std::string& file)> screenshot;  // returns "" or the error
  HeadlessVoice* voice = nullptr;  // generated voice devices (runs against a server); null: `voice tone` fails
};

class ScriptClient final : public net::NetworkListener {
 public:
  ScriptClient(ClientContext& ctx, ParsedScript script, ScriptClientDef def = {});
  ~ScriptClient() override;
  ScriptClient(const ScriptClient&) = delete;
  ScriptClient& operator=(const ScriptClient&) = delete;

  // Runs due commands; call once before each frame. Afterwards done() or failed() may be true.
  void step();
  bool done() const { return cursor_ >= script_.commands.size() && !active_; }
  bool failed() const { return error_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }
  ClientContext& context() { return ctx_; }

  // The local avatar (a networked character object this client owns), if any.
  engine::ObjectHandle localAvatar() const;
  // The avatar of the player with that nickname, if any.
  engine::ObjectHandle avatarOf(const std::string& nickname) const;

  void onCreateRoomFailed(net::JoinError code, const std::string& text) override;
  void onJoinRoomFailed(net::JoinError code, const std::string& text) override;
  void onJoinedRoom() override { inRoom_ = true; }
  void onLeftRoom() override { inRoom_ = false; }
  void onDisconnected(net::DisconnectCause cause) override;

 private:
  // A command that waits: `poll` returns true when finished; it may call fail().
  struct Active {
    Active(std::function<bool()> p, double until, std::string label)
        : poll(std::move(p)), deadline(until), what(std::move(label)) {}
    std::function<bool()> poll;
    double deadline = 0;
    std::string what;
    std::shared_ptr<std::string> lastReason;  // why the awaited condition did not hold yet
    double started = 0;
  };
  void fail(const std::string& reason);
  void start(const ScriptCommand& cmd);
  void runInstant(const ScriptCommand& cmd);
  void startRoomCreate(const ScriptCommand& cmd);
  void startRoomJoin(const ScriptCommand& cmd);
  void startSpawn(const ScriptCommand& cmd);
  void startChase(const ScriptCommand& cmd);
  void startSeek(const ScriptCommand& cmd);
  void startUntil(const ScriptCommand& cmd);
  // "" when the expect/until command holds on a fresh snapshot, else why not.
  std::string expectation(const ScriptCommand& cmd);
  bool roomReady();
  bool lobbyReady() const;
  std::string expand(const std::string& arg) const;
  nlohmann::json snapshot();  // what `dump` writes and `expect` reads

  ClientContext& ctx_;
  ParsedScript script_;
  ScriptClientDef def_;
  size_t cursor_ = 0;
  const ScriptCommand* current_ = nullptr;
  std::optional<Active> active_;
  std::optional<std::string> error_;
  std::optional<std::string> pendingFailure_;  // from a service callback, checked by the waiting command
  bool joinRetry_ = false;
  bool inRoom_ = false;           // between joined-room and left-room callbacks
  bool allowDisconnect_ = false;  // "allow disconnect": the script tests what a lost room does
  std::string lastDisconnect_;    // the last disconnect outside a room, for time-out messages
  std::uint64_t readySince_ = 0;  // frame at which the room and its scene were first seen ready
};

}  // namespace kop::client
