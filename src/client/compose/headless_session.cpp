/*
 * Builds the clients of one run and moves them forward together on one session clock. run() lets
 * each script take a step and then calls frame(), which advances the clock, the hub if there is
 * one, and every context by the same fixed time. Scripts belong in their slots before run(), which
 * skips empty slots and would end at once with success if it found none.
 */
#include "client/compose/headless_session.h"

#include <thread>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace kop::client {

HeadlessSession::HeadlessSession(const HeadlessOptions& options, int clients) : options_(options) {
  if (options_.inprocess) hub_ = std::make_unique<net::LocalHub>();
  std::string baseHome = options_.home.empty() ? defaultClientHome() : options_.home;
  for (int i = 0; i < clients; ++i) {
    ClientContextDef def;
    def.homeDir = clients == 1 ? baseHome : baseHome + "/" + std::to_string(i + 1);
    def.contentDir = options_.contentDir;
    def.serverOverride = options_.server;
    // Each client gets its own seed: a base seed of 1 gives 1, 2, 3 and so on.
    def.seed = options_.seed + static_cast<std::uint64_t>(i);
    def.headless = true;
    def.logName = clients == 1 ? "client" : "client" + std::to_string(i + 1);
    if (hub_) {
      def.network = std::make_unique<net::RoomClient>(hub_->createEndpoint());
      // The callback reaches the hub through `this`, so the hub must outlive the contexts that
      // hold it.
      def.siblingNetwork = [this] { return std::make_unique<net::RoomClient>(hub_->createEndpoint()); };
    } else {
      voices_.push_back(std::make_unique<HeadlessVoice>());
      def.makeVoice = voices_.back()->maker();
    }
    def.content = gameContent();
    auto ctx = std::make_unique<ClientContext>(std::move(def));
    if (!options_.cloudUrl.empty()) ctx->settings().cloudUrl = options_.cloudUrl;
    if (hub_ && ctx->settings().cloudUrl.empty()) {
      // The first client that needs the embedded cloud creates it and the later ones share it.
      if (!cloud_) cloud_ = makeEmbeddedCloud();
      useEmbeddedCloud(*ctx, *cloud_);
    }
    contexts_.push_back(std::move(ctx));
  }
  scripts_.resize(contexts_.size());
  for (auto& c : contexts_) {
    c->start();
    c->onApplicationFocus(true);
  }
  pacer_ = FramePacer();
}

// Script clients are built on their contexts, so they have to go first.
HeadlessSession::~HeadlessSession() {
  scripts_.clear();
  contexts_.clear();
}

void HeadlessSession::addScript(int index, ParsedScript script, ScriptClientDef def) {
  scripts_[index] = std::make_unique<ScriptClient>(*contexts_[index], std::move(script), std::move(def));
}

void HeadlessSession::frame() {
  if (beforeFrame) beforeFrame(now_);
  now_ += options_.frameSeconds;
  if (hub_) hub_->advance(now_);
  for (auto& c : contexts_) c->frame(static_cast<float>(options_.frameSeconds));
  if (!hub_) {
    // Over the network the game clock follows the wall clock.
    pacer_.waitFor(now_);
  }
}

int HeadlessSession::run(std::ostream& err) {
  while (true) {
    bool allDone = true;
    for (auto& s : scripts_) {
      if (!s) continue;
      s->step();
      if (s->failed()) {
        err << *s->error() << "\n";
        // runFor only calls frame(), so no script takes another step during this last tenth of a
        // second.
        runFor(0.1);
        return 1;
      }
      allDone = allDone && s->done();
    }
    if (allDone) break;
    // This test comes after the allDone test, so scripts that finish right at the limit still
    // count as a success.
    if (now_ >= options_.maxRunSeconds) {
      err << "the scripts did not finish within " << options_.maxRunSeconds << " s\n";
      return 1;
    }
    frame();
  }
  runFor(0.2);
  return 0;
}

void HeadlessSession::runFor(double seconds) {
  double until = now_ + seconds;
  while (now_ < until) frame();
}

}  // namespace kop::client
