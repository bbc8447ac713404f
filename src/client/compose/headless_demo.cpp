// The --demo run: two headless clients against a room server. ALICE creates a room and plays a robber,
// BOB joins as police and chases her; each line printed tells what one client saw.
#include <iomanip>
#include <random>
#include <sstream>

#include "avatar/avatar_calls.h"
#include "client/compose/headless_runner.h"
#include "client/compose/headless_session.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"

namespace kop::client {
namespace {

class DemoPrinter final : public net::NetworkListener {
 public:
  DemoPrinter(ClientContext& ctx, std::ostream& out) : ctx_(ctx), out_(out) { ctx_.net().addListener(this); }
  ~DemoPrinter() override { ctx_.net().removeListener(this); }

  void onJoinedRoom() override {
    const auto* room = ctx_.net().currentRoom();
    line() << "joined room " << room->name << " (" << room->playerCount << "/" << room->maxPlayers << " players)\n";
  }
  void onPlayerEntered(const net::PlayerView& p) override { line() << p.nickname << " entered the room\n"; }
  void onPlayerLeft(const net::PlayerView& p) override { line() << p.nickname << " left the room\n"; }
  void onObjectCreated(const net::NetObject& o) override {
    const auto* p = ctx_.net().player(o.owner);
    line() << (p ? p->nickname : std::string("?")) << " spawned " << o.resource << " at " << fmt(o.position) << "\n";
  }
  void onRpc(const net::RpcCall& call) override {
    if (call.method != "PlayerFall" || call.args.size() != 1 || !std::holds_alternative<float>(call.args[0])) return;
    auto* v = ctx_.view(call.viewId);
    line() << (v ? v->ownerNickname() : std::string("?")) << "'s avatar falls for " << std::get<float>(call.args[0])
           << " s\n";
  }

  void printPositions() {
    for (NetView* v : ctx_.networkedViews()) {
      if (ctx_.resources().characterName(v->resource()).empty()) continue;
      line() << "sees " << v->ownerNickname() << (v->isMine() ? " (own)" : "") << " at "
             << fmt(v->gameObject().position()) << "\n";
    }
  }

 private:
  std::ostream& line() { return out_ << "[" << ctx_.nickname() << "] "; }
  static std::string fmt(Vec3 p) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << "(" << p.x << ", " << p.y << ")";
    return s.str();
  }
  ClientContext& ctx_;
  std::ostream& out_;
};

std::string randomRoomCode() {
  static const char* symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, 35);
  std::string code;
  for (int i = 0; i < 5; ++i) code += symbols[pick(rd)];
  return code;
}

}  // namespace

int runDemo(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  std::string code = randomRoomCode();
  // Each side starts once it sees the other, and ALICE stays until BOB has tripped her and she is up
  // again, so the story is the same however slow the machine or the network.
  const std::string alice = "nick ALICE\nroom create " + code +
                            " 4\nspawn robber\nuntil objects.length == 2 60\n"
                            "wait 1\naxis Horizontal 1\nwait 1.5\naxis Horizontal 0\naxis Vertical -1\nwait 1\n"
                            "axis Vertical 0\n"
                            "until objects[owner=ALICE].fields.PlayerControllerNet.isFalling == true 60\n"
                            "until objects[owner=ALICE].fields.PlayerControllerNet.isFalling == false 60\n";
  const std::string bob = "nick BOB\nroom join " + code +
                          "\nspawn police\nuntil objects.length == 2 60\n"
                          "wait 0.5\nchase ALICE 2.5\nwait 2\n";
  HeadlessSession session(options, 2);
  ScriptClientDef def;
  def.commandTimeout = options.commandTimeout;
  def.out = &out;
  def.clientIndex = 1;
  session.addScript(0, parseScript(alice, "demo:ALICE"), def);
  def.clientIndex = 2;
  session.addScript(1, parseScript(bob, "demo:BOB"), def);
  DemoPrinter printA(session.context(0), out), printB(session.context(1), out);

  // Each line goes out at once, so the story keeps its place among the log lines even through a pipe.
  const auto flags = out.flags();
  out.setf(std::ios::unitbuf);
  out << "demo: room " << code << (options.inprocess ? " on an in-process room hub" : " on the room server") << "\n";
  double nextReport = 1.0;
  bool tripped = false;
  session.beforeFrame = [&](double now) {
    if (now >= nextReport) {
      nextReport += 1.0;
      printA.printPositions();
      printB.printPositions();
    }
    // When BOB's chase is over ALICE slips, as on a banana: her own client decides her fall, so every
    // client shows it whatever BOB's copy of her position says at that moment.
    if (!tripped && now >= 1.0 && session.script(1)->done()) {
      tripped = true;
      if (auto target = session.script(0)->avatarOf("ALICE"))
        if (auto* v = target->getComponent<NetView>()) v->rpc(avatar::calls::kPlayerFall, net::RpcTarget::All, 2.0f);
    }
  };
  int rc = session.run(err);
  printA.printPositions();
  printB.printPositions();
  out << (rc == 0 ? "demo: done\n" : "demo: failed\n");
  out.flags(flags);
  return rc;
}

}  // namespace kop::client
