#pragma once
// HeadlessSession: the contexts of one headless run, their room connection (an in-process hub or ENet),
// their script clients and the frame loop that steps them together.
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "client/compose/headless_client.h"
#include "client/compose/headless_runner.h"
#include "client/compose/headless_voice.h"
#include "client/frame_pacer.h"

namespace kop::net {
class LocalHub;
}
namespace kop::account {
class EmbeddedCloudBackend;
}

namespace kop::client {

class ClientContext;

class HeadlessSession {
 public:
  HeadlessSession(const HeadlessOptions& options, int clients);
  ~HeadlessSession();

  ClientContext& context(int index) { return *contexts_[index]; }
  int size() const { return static_cast<int>(contexts_.size()); }
  void addScript(int index, ParsedScript script, ScriptClientDef def);
  ScriptClient* script(int index) { return scripts_[index].get(); }
  // The client's generated voice devices; null in in-process runs (no relay, the null voice service).
  HeadlessVoice* voice(int index) { return voices_.empty() ? nullptr : voices_[index].get(); }

  // Called before every frame with the session clock (seconds).
  std::function<void(double)> beforeFrame;

  // Steps until every script is done (0), one fails (1, reason to `err`) or the run time is up (1).
  int run(std::ostream& err);
  // Runs `seconds` more frames (flushes what the clients still send).
  void runFor(double seconds);
  double now() const { return now_; }

 private:
  void frame();

  HeadlessOptions options_;
  std::unique_ptr<net::LocalHub> hub_;
  std::shared_ptr<account::EmbeddedCloudBackend> cloud_;  // in-process runs without a cloud address
  std::vector<std::unique_ptr<HeadlessVoice>> voices_;    // before the contexts, whose services use them
  std::vector<std::unique_ptr<ClientContext>> contexts_;
  std::vector<std::unique_ptr<ScriptClient>> scripts_;
  double now_ = 0;
  FramePacer pacer_;
};

}  // namespace kop::client
