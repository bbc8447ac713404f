/*
 * Runs an automation script against one client. step() takes the commands in order: start() either
 * carries one out on the spot or leaves a poll in active_, which later steps call until it returns
 * true, fails or passes its deadline. Network callbacks leave notes in pendingFailure_, joinRetry_
 * and lastDisconnect_ for the waiting command. Chase and seek write the input axes from their
 * polls, steering by a route over a grid built from the loaded map's walls. The first failure
 * stays in error_ and stops the script for good.
 */
#include "client/compose/headless_client.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "avatar/avatar_types.h"
#include "bots/nav_grid.h"
#include "client/compose/headless_snapshot.h"
#include "client/compose/headless_voice.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "match/match_operations.h"
#include "rules/side.h"
#include "ui/localisation.h"

namespace kop::client {
namespace {

// The cast to unsigned char matters: std::toupper is undefined for a negative char, which a byte
// above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool isCharacter(ClientContext& ctx, const NetView& v) {
  const auto& r = v.resource();
  return !r.empty() && !ctx.resources().characterName(r).empty();
}

}  // namespace

ScriptClient::ScriptClient(ClientContext& ctx, ParsedScript script, ScriptClientDef def)
    : ctx_(ctx), script_(std::move(script)), def_(std::move(def)) {
  // A script that did not parse starts out failed, so step() never runs a command of it.
  if (script_.error) error_ = script_.error->message();
  ctx_.net().addListener(this);
}

ScriptClient::~ScriptClient() { ctx_.net().removeListener(this); }

// The first reason wins; later calls change nothing. Clearing active_ drops the waiting command,
// so a poll that calls this must return without counting on it.
void ScriptClient::fail(const std::string& reason) {
  if (error_) return;
  error_ = (current_ ? current_->where() + ": " : std::string()) + reason;
  active_.reset();
}

// The search resumes where the number was put in, and digits cannot form the token again, so the
// loop ends. With clientIndex 2, "BOT${CLIENT}" becomes "BOT2".
std::string ScriptClient::expand(const std::string& arg) const {
  std::string out = arg;
  const std::string token = "${CLIENT}";
  for (size_t p = out.find(token); p != std::string::npos; p = out.find(token, p))
    out.replace(p, token.size(), std::to_string(def_.clientIndex));
  return out;
}

// Loops so that a run of instant commands, and the command after a finished wait, all happen in
// the same frame. It returns when a wait still holds, the script ends or something failed.
void ScriptClient::step() {
  while (!error_) {
    if (active_) {
      // Looked at before the poll, so a refusal from the service is reported in its own words
      // instead of as a time-out later.
      if (pendingFailure_) {
        fail(*pendingFailure_);
        pendingFailure_.reset();
        return;
      }
      // A poll may itself call fail(), which empties active_. The test of error_ in the next
      // branch then keeps the deadline from being read out of an empty optional.
      if (active_->poll()) {
        active_.reset();
      } else if (!error_ && ctx_.now() >= active_->deadline) {
        std::string why = active_->lastReason && !active_->lastReason->empty() ? " (" + *active_->lastReason + ")" : "";
        std::ostringstream took;
        // The deadline less the start is the limit the command was given, not the time measured: a
        // limit of 20 reads "20 s" even when the last frame overshot it.
        took << std::setprecision(3) << active_->deadline - active_->started;
        if (!ctx_.net().isConnected() && !lastDisconnect_.empty()) why += " (last " + lastDisconnect_ + ")";
        fail("timed out after " + took.str() + " s: " + active_->what + why);
        return;
      } else {
        return;
      }
      continue;
    }
    if (cursor_ >= script_.commands.size()) return;
    current_ = &script_.commands[cursor_++];
    // Drops a failure reported after the previous command had ended, which would otherwise be
    // blamed on this one.
    pendingFailure_.reset();
    start(*current_);
    // Still empty after an instant command, or when a waiting one failed before its wait began.
    if (active_) active_->started = ctx_.now();
  }
}

// Works on a copy, so the parsed script keeps its arguments as written. The copy is gone when this
// returns, so a poll that needs the command must capture it by value.
void ScriptClient::start(const ScriptCommand& raw) {
  ScriptCommand cmd = raw;
  for (auto& a : cmd.args) a = expand(a);
  double now = ctx_.now();
  const double never = std::numeric_limits<double>::infinity();
  switch (cmd.op) {
    case ScriptOp::Wait: {
      double until = now + std::stod(cmd.args[0]);
      // The tiny slack keeps rounding in the summed frame times from costing one more frame. With
      // an infinite deadline a wait cannot time out.
      active_ = Active{[this, until] { return ctx_.now() >= until - 1e-9; }, never, "wait"};
      return;
    }
    case ScriptOp::Chase:
      startChase(cmd);
      return;
    case ScriptOp::Seek:
      startSeek(cmd);
      return;
    case ScriptOp::RoomCreate:
      startRoomCreate(cmd);
      return;
    case ScriptOp::RoomJoin:
      startRoomJoin(cmd);
      return;
    case ScriptOp::Spawn:
      startSpawn(cmd);
      return;
    case ScriptOp::Until:
      startUntil(cmd);
      return;
    default:
      runInstant(cmd);
      return;
  }
}

void ScriptClient::runInstant(const ScriptCommand& cmd) {
  auto& world = ctx_.world();
  const auto& a = cmd.args;
  switch (cmd.op) {
    case ScriptOp::Axis:
      world.input().setAxis(a[0], std::stof(a[1]));
      break;
    case ScriptOp::Button:
      world.input().setButton(a[0], a[1] == "down");
      break;
    case ScriptOp::Press:
      if (auto st = world.ui().press(a[0]); !st) fail("press " + a[0] + ": " + st.message);
      break;
    case ScriptOp::Type:
      if (auto st = world.ui().type(a[0], a[1]); !st) fail("type " + a[0] + ": " + st.message);
      break;
    case ScriptOp::Call: {
      // The first argument names the operation; the rest are passed on to it.
      engine::OpArgs args(a.begin() + 1, a.end());
      if (auto st = world.ops().invoke(a[0], args); !st) fail("call " + a[0] + ": " + st.message);
      break;
    }
    case ScriptOp::Screenshot: {
      if (!def_.canScreenshot || !def_.screenshot) {
        fail("screenshot needs the graphical client; this one runs headless");
        break;
      }
      if (auto why = def_.screenshot(a[0]); !why.empty()) fail("screenshot " + a[0] + ": " + why);
      break;
    }
    case ScriptOp::Dump: {
      std::string text = snapshot().dump(2);
      if (a.empty()) {
        (def_.out ? *def_.out : std::cout) << text << "\n" << std::flush;
      } else {
        // Written aside and renamed into place: whoever watches for the file never reads half of it.
        const std::string aside = a[0] + ".tmp";
        bool written = false;
        {
          // The stream closes with this block, before the rename: text still in its buffer has to
          // reach the file, and Windows may refuse to rename an open one.
          std::ofstream f(aside, std::ios::binary | std::ios::trunc);
          written = static_cast<bool>(f << text << "\n");
        }
        std::error_code ec;
        if (written) std::filesystem::rename(aside, a[0], ec);
        if (!written || ec) {
          // Given the error code, remove does not throw when there is no file to remove; the
          // script failure below is what gets reported.
          std::filesystem::remove(aside, ec);
          fail("dump: cannot write " + a[0]);
        }
      }
      break;
    }
    case ScriptOp::Nick:
      // Upper case here matches chase, which raises its target's name too before avatarOf()
      // compares the two exactly.
      ctx_.setNickname(upper(a[0]));
      break;
    case ScriptOp::Expect:
      if (auto msg = expectation(cmd); !msg.empty()) fail("expect " + a[0] + ": " + msg);
      break;
    case ScriptOp::Item: {
      // The item operations belong to the local player's avatar: one must be spawned.
      const bool use = a.size() == 1 && a[0] == "use";
      // "use" alone triggers the slot and passes nothing; with other arguments the item is enabled
      // and they are all passed on.
      engine::OpArgs args = use ? engine::OpArgs{} : engine::OpArgs(a.begin(), a.end());
      const char* op = use ? "ItemSlot.UseItem" : "ItemSlot.EnableItem";
      if (auto st = world.ops().invoke(op, args); !st) fail("item: " + st.message);
      break;
    }
    case ScriptOp::AllowDisconnect:
      allowDisconnect_ = true;
      break;
    case ScriptOp::VoiceTone:
      if (!def_.voice) {
        fail("voice tone: this client has no voice devices of its own (only runs against a server have)");
        break;
      }
      def_.voice->setTone(a[0] == "on");
      break;
    default:
      fail("command not runnable here");
      break;
  }
}

nlohmann::json ScriptClient::snapshot() {
  auto snap = snapshotOf(ctx_);
  // Merges key by key: the voice devices' values replace those of the same name and leave the
  // others in place.
  if (def_.voice) snap["voice"].update(def_.voice->snapshot());
  return snap;
}

// Builds a new snapshot per call, so an until sees the current frame's state. A path that does not
// resolve gives its own reason, which an until treats as not yet true.
std::string ScriptClient::expectation(const ScriptCommand& cmd) {
  auto snap = snapshot();
  std::string why;
  auto value = lookupPath(snap, cmd.args[0], &why);
  if (!value) return why;
  return checkExpectation(*value, cmd.args[1], cmd.args[2]);
}

void ScriptClient::startUntil(const ScriptCommand& cmd) {
  double limit = cmd.args.size() > 3 ? std::stod(cmd.args[3]) : def_.commandTimeout;
  // Shared between the poll, which rewrites it on each try, and the Active, from which step()
  // quotes the latest reason if time runs out.
  auto last = std::make_shared<std::string>();
  active_ = Active{[this, cmd, last] {
                     *last = expectation(cmd);
                     return last->empty();
                   },
                   ctx_.now() + limit, "until " + cmd.args[0] + " " + cmd.args[1] + " " + cmd.args[2]};
  active_->lastReason = last;
}

bool ScriptClient::lobbyReady() const {
  auto s = ctx_.net().state();
  return s == net::ClientState::OnMaster || s == net::ClientState::InLobby;
}

// Ready means in a room, no scene load pending, incoming messages not paused, and the loaded scene
// being the one the room names. A room without a mapScene property passes that last test.
bool ScriptClient::roomReady() {
  auto& net = ctx_.net();
  const auto* room = net.currentRoom();
  bool ready = room && !ctx_.world().scenes().loadPending() && !net.isIncomingPaused();
  if (ready) {
    auto it = room->properties.find("mapScene");
    const auto* scene = it == room->properties.end() ? nullptr : std::get_if<std::string>(&it->second);
    ready = !scene || *scene == ctx_.sceneName();
    if (ready && !ctx_.world().scenes().loadError().empty()) {
      // Reported on the next step: failing here would end the command while it runs.
      pendingFailure_ = "scene " + ctx_.sceneName() + " failed to load: " + ctx_.world().scenes().loadError();
      // The stored failure is raised by the next step(), which checks it before polling again.
      return false;
    }
  }
  // Two more frames, so the new scene's objects have started (the lobby writes its entry state then).
  auto frame = ctx_.world().clock().frameCount();
  // Any condition that drops out starts the count over; zero stands for "not seen ready".
  if (!ready) {
    readySince_ = 0;
    return false;
  }
  if (readySince_ == 0) readySince_ = frame;
  // First seen ready at frame 100, the room counts as ready from frame 102.
  return frame >= readySince_ + 2;
}

void ScriptClient::startRoomCreate(const ScriptCommand& cmd) {
  const auto& maps = ctx_.catalogs().maps.mapDetails;
  if (maps.empty()) {
    fail("room create: the map catalog is empty");
    return;
  }
  // The map named by its scene ("Map02"), else the catalog's first.
  const auto* chosen = maps.at(0);
  if (cmd.args.size() > 2) {
    // Cleared first, so a name that matches nothing is caught below instead of falling back to the
    // first map. If two maps share the scene name, the later one is taken.
    chosen = nullptr;
    for (const auto& m : maps)
      if (m.mapScene == cmd.args[2]) chosen = &m;
    if (!chosen) {
      fail("room create: no map scene \"" + cmd.args[2] + "\" in the map catalog");
      return;
    }
  }
  const auto& map = *chosen;
  std::string code = upper(cmd.args[0]);
  net::RoomOptions opts;
  // Ten players unless the command gives a number.
  opts.maxPlayers = cmd.args.size() > 1 ? std::stoi(cmd.args[1]) : 10;
  opts.isVisible = true;
  opts.isOpen = true;
  std::string roomWord =
      ctx_.text().has(ui::TextKeys::kROOM) ? ctx_.text().text(ui::TextKeys::kROOM) : std::string("ROOM");
  // mapScene is the property roomReady() compares with the loaded scene, so creating and joining
  // clients both wait for this map.
  opts.properties = {{"roomDisplayName", ctx_.nickname() + " " + roomWord},
                     {"rName", ctx_.nickname()},
                     {"ver", ctx_.settings().version},
                     {"manualAssign", false},
                     {"mapScene", map.mapScene},
                     {"mapSceneName", map.name}};
  opts.lobbyKeys = {"roomDisplayName", "rName", "ver", "mapSceneName"};
  bool sent = false;
  // `sent` lives inside the mutable lambda and carries over between polls: the request waits for
  // the lobby, goes out once, and from then on the poll just watches for the room.
  active_ = Active{[this, code, opts, sent]() mutable {
                     if (!sent) {
                       if (!lobbyReady()) return false;
                       if (!ctx_.net().createRoom(code, opts)) {
                         fail("room create " + code + ": the room service would not take the request");
                         return false;
                       }
                       sent = true;
                     }
                     return roomReady();
                   },
                   ctx_.now() + def_.commandTimeout, "room create " + code};
}

void ScriptClient::startRoomJoin(const ScriptCommand& cmd) {
  std::string code = upper(cmd.args[0]);
  double nextTry = 0;
  // nextTry holds back requests. It starts at 0, so the first goes out as soon as the lobby is
  // ready; a "not found" answer at time 12 allows the next at 12.5. The command's deadline covers
  // all tries together.
  active_ = Active{[this, code, nextTry]() mutable {
                     auto& net = ctx_.net();
                     if (net.inRoom()) return roomReady();
                     if (joinRetry_) {  // the room did not exist yet: another client may still be creating it
                       joinRetry_ = false;
                       nextTry = ctx_.now() + 0.5;
                     }
                     if (ctx_.now() < nextTry || !lobbyReady()) return false;
                     if (!net.joinRoom(code)) {
                       fail("room join " + code + ": the room service would not take the request");
                       return false;
                     }
                     // Infinity blocks further requests while one is unanswered; joinRetry_, set
                     // by onJoinRoomFailed(), is what lifts it.
                     nextTry = std::numeric_limits<double>::infinity();  // until the answer comes
                     return false;
                   },
                   ctx_.now() + def_.commandTimeout, "room join " + code};
}

void ScriptClient::startSpawn(const ScriptCommand& cmd) {
  bool police = cmd.args[0] == "police";
  if (!ctx_.net().inRoom()) {
    fail("spawn: not in a room");
    return;
  }
  // Removed first because the wait at the end accepts whatever avatar localAvatar() finds.
  if (auto existing = localAvatar()) ctx_.destroyNetworked(existing);
  auto& world = ctx_.world();
  const std::string op{police ? match::ops::kGameManagerSpawnPolice : match::ops::kGameManagerSpawnRobber};
  if (world.ops().has(op)) {
    if (auto st = world.ops().invoke(op); !st) {
      fail("spawn: " + op + ": " + st.message);
      return;
    }
  } else {
    // No match controller in this scene: take the side and create the avatar at the waiting point.
    std::string resource = ctx_.resources().characterName(police ? avatar::kPoliceResource : avatar::kRobberResource);
    auto points = world.findAllByTag("WaitingPoint", true);
    Vec3 at = points.empty() ? Vec3{} : points.front()->position();
    // Scatters the avatar up to 3 units along x and y, so clients spawning at the same point
    // seldom land on top of each other.
    at = at + Vec3{world.random().range(0.f, 3.f), world.random().range(0.f, 3.f), 0};
    // The side is published before the avatar is created.
    ctx_.net().setLocalPlayerProperties(
        {{"Role", std::string(rules::teamName(police ? rules::E_Team::POLICE : rules::E_Team::ROBBER))},
         {"DoneSelectRole", std::string("Yes")}});
    if (!ctx_.instantiate(resource, at)) {
      fail("spawn: could not create " + resource);
      return;
    }
  }
  // Both ways of spawning end here: the command holds the script until the avatar shows up among
  // the networked views.
  active_ = Active{[this] { return static_cast<bool>(localAvatar()); }, ctx_.now() + def_.commandTimeout,
                   "spawn " + cmd.args[0]};
}

// The loaded map's walls as a walkable grid, as the bots read it; empty outside a map scene.
static std::shared_ptr<bots::NavGrid> mapGrid(engine::World& world) {
  auto maps = world.findComponents<engine::MapData>();
  if (maps.empty()) return nullptr;
  const auto& m = maps.front()->map;
  std::vector<bots::NavRect> walls;
  for (auto* w : world.findAllByTag("Wall"))
    if (auto* info = w->getComponent<engine::MapObjectInfo>())
      walls.push_back({{w->position().x, w->position().y}, info->object.size});
  // Tiles to pixels to world units: at 64 pixels a unit, 40 tiles of 32 pixels would make 20
  // units.
  const float unitsX = static_cast<float>(m.width * m.tileWidth) / engine::kPixelsPerUnit;
  const float unitsY = static_cast<float>(m.height * m.tileHeight) / engine::kPixelsPerUnit;
  // The map's top edge lies at y = 0 and the map extends downwards, so the grid's origin, its
  // lowest corner, is at -unitsY.
  return std::make_shared<bots::NavGrid>(Vec2{0, -unitsY}, Vec2{unitsX, unitsY}, walls);
}

// Steers along the grid's way round the walls towards a moving target; the route is found again four times a
// second, so a target that walks off is followed. Without a grid (no map loaded) it steers in a straight line.
namespace {
class RouteSteer {
 public:
  explicit RouteSteer(std::shared_ptr<bots::NavGrid> grid) : grid_(std::move(grid)) {}

  // Returns an offset whose direction matters; callers normalise it. Waypoints closer than 0.4
  // units, a little under a grid cell, are dropped as passed, but the last one is kept.
  Vec3 towards(Vec3 from, Vec3 to, double now) {
    Vec3 d = to - from;
    if (!grid_ || grid_->empty() || d.length() == 0) return d;
    const Vec2 at{from.x, from.y};
    // nextRoute_ starts at 0, so the first call plans at once. In between, the stored route is
    // followed even if the target has moved.
    if (now >= nextRoute_) {
      route_ = grid_->path(at, {to.x, to.y});
      nextRoute_ = now + 0.25;
    }
    while (route_.size() > 1 && (route_.front() - at).length() < 0.4f) route_.erase(route_.begin());
    // Without a route, or standing almost on its last waypoint, the straight offset to the target
    // stands. Steering at a point under 0.05 units away would make the direction jitter.
    if (!route_.empty() && (route_.front() - at).length() > 0.05f)
      d = {route_.front().x - at.x, route_.front().y - at.y, 0};
    return d;
  }

 private:
  std::shared_ptr<bots::NavGrid> grid_;
  std::vector<Vec2> route_;
  double nextRoute_ = 0;
};
}  // namespace

// On a map the way round the walls, as a seek walks, so a player behind a wall is reached too.
void ScriptClient::startChase(const ScriptCommand& cmd) {
  std::string target = upper(cmd.args[0]);
  double until = ctx_.now() + std::stod(cmd.args[1]);
  RouteSteer steer(mapGrid(ctx_.world()));
  // The steer is copied into the lambda, which is mutable so that the route survives from poll to
  // poll.
  active_ = Active{[this, target, until, steer]() mutable {
                     auto& input = ctx_.world().input();
                     bool over = ctx_.now() >= until - 1e-9;
                     auto me = localAvatar();
                     auto them = avatarOf(target);
                     Vec3 d;
                     // d stays zero when either avatar is missing, the target is within half a
                     // unit or time is up. The axes are written all the same, so the last poll
                     // releases them and the avatar does not walk on into the next command.
                     if (me && them && !over && (them->position() - me->position()).length() >= 0.5f)
                       d = steer.towards(me->position(), them->position(), ctx_.now());
                     Vec3 dir = d.normalized();
                     input.setAxis("Horizontal", dir.x);
                     input.setAxis("Vertical", dir.y);
                     // Time alone ends a chase: catching the target does not, and neither does
                     // failing to find one.
                     return over;
                   },
                   std::numeric_limits<double>::infinity(), "chase " + target};
}

// Like a chase, towards the nearest object of the tag that is shown now; it stands still while there is none.
void ScriptClient::startSeek(const ScriptCommand& cmd) {
  std::string tag = cmd.args[0];
  double until = ctx_.now() + std::stod(cmd.args[1]);
  RouteSteer steer(mapGrid(ctx_.world()));
  active_ = Active{[this, tag, until, steer]() mutable {
                     auto& input = ctx_.world().input();
                     bool over = ctx_.now() >= until - 1e-9;
                     // Looked up again on each poll, since the avatar may be destroyed or replaced
                     // while the command runs.
                     auto* me = localAvatar().get();
                     Vec3 d;
                     float best = std::numeric_limits<float>::infinity();
                     Vec3 target;
                     if (me)
                       for (auto* o : ctx_.world().findAllByTag(tag)) {
                         // Nearest by straight distance, not by the way round the walls: of
                         // objects 5 and 3 units off the second is taken, even if its route is
                         // longer.
                         const Vec3 to = o->position() - me->position();
                         if (to.length() < best) best = to.length(), d = to, target = o->position();
                       }
                     // Within 0.2 units it counts as reached and the avatar stops. If that object
                     // goes away, a later poll heads for the next nearest.
                     if (over || best < 0.2f) d = {};
                     if (me && d.length() > 0) d = steer.towards(me->position(), target, ctx_.now());
                     Vec3 dir = d.normalized();
                     input.setAxis("Horizontal", dir.x);
                     input.setAxis("Vertical", dir.y);
                     return over;
                   },
                   std::numeric_limits<double>::infinity(), "seek " + tag};
}

// Ownership alone is not enough, as a client may own networked objects that are not characters.
// The first match is returned, or an empty handle.
engine::ObjectHandle ScriptClient::localAvatar() const {
  for (NetView* v : ctx_.networkedViews())
    if (v->isMine() && isCharacter(ctx_, *v)) return v->handle();
  return {};
}

engine::ObjectHandle ScriptClient::avatarOf(const std::string& nickname) const {
  for (NetView* v : ctx_.networkedViews())
    if (isCharacter(ctx_, *v) && v->ownerNickname() == nickname) return v->handle();
  return {};
}

// Kept for step() to raise, which adds the command's place in the script. With nothing waiting,
// the answer is ignored.
void ScriptClient::onCreateRoomFailed(net::JoinError code, const std::string& text) {
  if (active_) pendingFailure_ = "room create failed: " + text + " (code " + std::to_string(int(code)) + ")";
}

void ScriptClient::onJoinRoomFailed(net::JoinError code, const std::string& text) {
  if (!active_) return;
  // A missing room is no failure here: the flag makes the join's poll ask again until its
  // deadline. Other refusals end the command.
  if (code == net::JoinError::RoomNotFound) {
    joinRetry_ = true;
    return;
  }
  pendingFailure_ = "room join failed: " + text + " (code " + std::to_string(int(code)) + ")";
}

void ScriptClient::onDisconnected(net::DisconnectCause cause) {
  std::string why = std::string("disconnected: ") + net::disconnectCauseName(cause);
  // Read before the flag is cleared, as the choice below depends on where the client was when the
  // connection dropped.
  bool wasInRoom = inRoom_;
  inRoom_ = false;
  // Once the script has run out, a disconnect no longer counts against it.
  if (done()) return;
  // Losing the room mid-script is a failure. Outside a room the connection keeper may still fail over
  // (a full application id, a lost region); a room command that needs the connection times out with
  // this cause if it never comes back.
  if (wasInRoom && !allowDisconnect_) {
    fail(why);
    return;
  }
  lastDisconnect_ = why;
  ctx_.log().info("script: {}; waiting for the connection to come back", why);
}

}  // namespace kop::client
