/*
 * Hosts bots inside one person's client: each is a full client context with its own player logic,
 * stepped from the owner's frame. Menu operations lead to fill or practice, which queue new bots,
 * and update then carries each one through connecting, joining the stored room name, playing and
 * leaving. Room callbacks drive the rest: joining a pending practice room fills it, a person
 * filling the last place sends one bot away, and the owner leaving dismisses the whole crew. A bot
 * sits in the active list or, after its leave, in the leaving list until its connection has had
 * time to finish.
 */
#include "bots/bot_crew.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "avatar/player_controller_net.h"
#include "bots/bot_operations.h"
#include "bots/bot_player.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/game_object.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/menu_manager.h"
#include "ui/localisation.h"
#include "ui/text_keys.h"

namespace kop::bots {
namespace {

constexpr const char* kBotNames[] = {"KANCIL",  "MUSANG", "TUPAI", "HARIMAU", "HELANG",
                                     "BERUANG", "RUSA",   "BADAK", "KUCING",  "GAJAH"};
constexpr double kJoinPatience = 15;  // a bot that is not in the room by then gives up
constexpr double kLeaveLinger = 1.0;  // frames after leaving, so the leave reaches the server

bool isMasterState(net::ClientState s) { return s == net::ClientState::OnMaster || s == net::ClientState::InLobby; }

// A missing key and a value that is not a string both read as "", so callers can compare without
// checking the type first.
std::string text(const net::Properties& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second) : "";
}

}  // namespace

struct BotCrew::Bot {
  // Declared before the player because members are destroyed in reverse order: the player is built
  // on a reference to this context and must go first.
  std::unique_ptr<client::ClientContext> ctx;
  std::unique_ptr<BotPlayer> player;
  std::string name;
  // Negative means not asked yet; update uses that to send the join request once.
  double askedAt = -1;  // when the join was asked
  double leftAt = -1;
};

BotCrew::BotCrew(client::ClientContext& owner) : owner_(owner) {}

// The listener goes first so no room callback can reach a crew whose lists are being torn down.
// Unregistering depends on awake having registered this instance.
BotCrew::~BotCrew() {
  owner_.net().removeListener(this);
  if (registered_) owner_.controllers().unregisterInstance<BotCrew>(this);
  leaving_.clear();
  bots_.clear();
}

void BotCrew::awake() {
  registered_ = owner_.controllers().registerDescribed<BotCrew>(this, "BotCrew");
  owner_.net().addListener(this);
  auto& ops = owner_.world().ops();
  const auto self = gameObject().handle();
  ops.addSimple(
      ops::kBotCrewFillWithBots, [this] { fill(level(), false); }, self);
  ops.addSimple(
      ops::kBotCrewDismiss, [this] { dismiss(); }, self);
  ops.addSimple(
      ops::kBotCrewPractice,
      [this] {
        std::string map = "Map01";
        int players = 6;
        // Without a menu, or with an empty map list, practice falls back to Map01 and six places.
        // The index is clamped because it may lie outside the list; the upper limit on places is
        // applied later, in practice.
        if (auto* menu = owner_.controllers().get<net::MenuManager>(); menu && !menu->mapInfoSO.empty()) {
          map = menu->mapInfoSO[static_cast<size_t>(
                                    std::clamp(menu->mapIndex, 0, static_cast<int>(menu->mapInfoSO.size()) - 1))]
                    .mapScene;
          players = std::max(2, menu->curPlayer);
        }
        practice(level(), map, players);
      },
      self);
  // The modulo wraps the level stored as 2 back to 0, so repeated presses go round.
  ops.addSimple(
      ops::kBotCrewCycleLevel, [this] { setLevel(static_cast<BotLevel>((static_cast<int>(level()) + 1) % 3)); }, self);
  ops.addTyped<std::string>(
      ops::kBotCrewSetLevel,
      [this](const std::string& name) -> engine::Status {
        auto l = parseLevel(name);
        if (!l) return engine::Status::failure("expected easy, normal or hard");
        setLevel(*l);
        return engine::Status::success();
      },
      self);
}

// An unset or unreadable preference counts as normal.
BotLevel BotCrew::level() const {
  return parseLevel(owner_.world().prefs().getString(kBotLevelPreference)).value_or(BotLevel::Normal);
}

// Bots already made keep their level, since makeBot hands it over at creation; the new one applies
// from the next fill.
void BotCrew::setLevel(BotLevel l) {
  owner_.world().prefs().setString(kBotLevelPreference, levelName(l));
  (void)owner_.world().prefs().save();
}

std::vector<client::ClientContext*> BotCrew::contexts() const {
  std::vector<client::ClientContext*> out;
  for (const auto& b : bots_) out.push_back(b->ctx.get());
  return out;
}

std::unique_ptr<BotCrew::Bot> BotCrew::makeBot(BotLevel botLevel) {
  auto bot = std::make_unique<Bot>();
  // A name nobody in the room has yet.
  std::string name;
  // Starts at a different name for each bot made and wraps round the list: with made_ at 8 it
  // tries KUCING, GAJAH, then KANCIL. Both the room's players and the crew's own bots are checked,
  // because a bot just made is not in the room yet. If every try is taken, the running number
  // makes the name.
  for (int tries = 0; tries < 20 && name.empty(); ++tries) {
    const std::string candidate = botNickname(kBotNames[(made_ + tries) % std::size(kBotNames)]);
    bool taken = false;
    for (const auto& p : owner_.net().players()) taken = taken || p.nickname == candidate;
    for (const auto& b : bots_) taken = taken || b->name == candidate;
    if (!taken) name = candidate;
  }
  if (name.empty()) name = botNickname("BOT" + std::to_string(made_));
  // Derived from the running number alone, so the first bot gets 7919 and the second 15838 on
  // every run. The context and the player share it.
  const std::uint64_t seed = 7919u * static_cast<std::uint64_t>(made_ + 1);
  client::ClientContextDef def;
  // Directories are reused in a ring of sixteen: the seventeenth bot gets directory 0 again.
  def.homeDir = owner_.homeDir() + "/bots/" + std::to_string(made_ % 16);
  def.contentDir = owner_.contentDir();
  def.network = makeNetwork_ ? makeNetwork_() : owner_.makeSiblingNetwork();
  def.seed = seed;
  def.headless = true;
  def.nickname = name;
  def.logName = name;
  def.content = owner_.content();
  // Must follow the copy of the owner's content, which would otherwise overwrite these options.
  def.content.options = client::ContentOptions::bot();  // a bot uses none of a person's services
  bot->ctx = std::make_unique<client::ClientContext>(std::move(def));
  bot->ctx->settings() = owner_.settings();
  bot->ctx->start();
  bot->ctx->onApplicationFocus(true);
  BotPlayerDef p;
  p.level = botLevel;
  p.seed = seed;
  p.afterPeople = practiceRoom_;
  bot->player = std::make_unique<BotPlayer>(*bot->ctx, p);
  bot->name = name;
  ++made_;
  return bot;
}

// Sends bots for the places left and returns their number, or 0 when this client is not in a room,
// is not its host, or the match has started. With six places and only the host inside, `all` gives
// five bots and otherwise four. The bots only exist on return; update makes them join.
int BotCrew::fill(BotLevel botLevel, bool all) {
  auto& net = owner_.net();
  const auto* room = net.currentRoom();
  auto* gm = owner_.controllers().get<match::GameManager>();
  if (!room || !net.isMasterClient() || (gm && gm->matchStarted())) return 0;
  const int coming = static_cast<int>(bots_.size());  // sent, maybe not in yet
  int free = room->maxPlayers - room->playerCount - coming;
  if (!all) free -= 1;  // a place stays open for a friend
  if (free <= 0) return 0;
  // Stored here because update joins each bot by this name once its own connection is ready.
  room_ = room->name;
  net.setRoomProperties({{kBotMatchProperty, true}});
  for (int i = 0; i < free; ++i) bots_.push_back(makeBot(botLevel));
  owner_.log().info("{} bots ({}) join room {}", free, levelName(botLevel), room_);
  return free;
}

// True means only that the room was requested. The level is kept and the bots are made in
// onJoinedRoom, when the owner is actually inside.
bool BotCrew::practice(BotLevel botLevel, const std::string& mapScene, int players) {
  auto& net = owner_.net();
  if (net.inRoom() || !isMasterState(net.state())) return false;
  net::RoomOptions o;
  o.maxPlayers = std::clamp(players, 2, 10);
  o.isVisible = false;
  o.isOpen = true;
  o.properties = {{"mapScene", mapScene},
                  {"rName", owner_.nickname()},
                  {"ver", owner_.settings().version},
                  {kBotMatchProperty, true}};
  std::string code;
  if (auto* menu = owner_.controllers().get<net::MenuManager>()) code = menu->GetRandomMatchID();
  // Adding 10000 ensures five digits and substr drops the first, which keeps leading zeros: a draw
  // of 42 gives 10042, then P0042.
  if (code.empty()) code = "P" + std::to_string(10000 + owner_.world().random().range(0, 89999)).substr(1);
  if (!net.createRoom(code, o)) return false;
  practicePending_ = true;
  practiceLevel_ = botLevel;
  return true;
}

// Moves the bots to the leaving list instead of destroying them, so update can keep stepping their
// connections for a moment.
void BotCrew::dismiss() {
  for (auto& b : bots_) {
    if (b->ctx->net().inRoom()) b->ctx->net().leaveRoom();
    b->leftAt = owner_.now();
    leaving_.push_back(std::move(b));
  }
  bots_.clear();
  practiceRoom_ = false;
}

void BotCrew::leaveOne() {
  if (bots_.empty()) return;
  auto b = std::move(bots_.back());
  bots_.pop_back();
  owner_.log().info("{} leaves room {} to make a place", b->name, room_);
  b->ctx->net().leaveRoom();
  b->leftAt = owner_.now();
  leaving_.push_back(std::move(b));
}

void BotCrew::onJoinedRoom() {
  if (!practicePending_) return;
  practicePending_ = false;
  // Set before fill, because makeBot copies this flag into each bot's player definition.
  practiceRoom_ = true;
  fill(practiceLevel_, true);
}

void BotCrew::onLeftRoom() {
  practicePending_ = false;
  dismiss();
}

// Bots are ignored here, or the crew's own arrivals would push each other out. With six places, a
// host and four bots, a person entering makes six and one bot goes.
void BotCrew::onPlayerEntered(const net::PlayerView& player) {
  const auto* room = owner_.net().currentRoom();
  if (isBotNickname(player.nickname) || !room || room->playerCount < room->maxPlayers) return;
  leaveOne();
}

// Runs every frame and returns until each condition holds, so the order in which players arrive
// and pick sides does not matter.
void BotCrew::startWhenPlaced() {
  auto& net = owner_.net();
  auto* gm = owner_.controllers().get<match::GameManager>();
  if (!practiceRoom_ || !gm || !net.isMasterClient() || gm->matchStarted() || owner_.now() < nextStartPress_) return;
  const auto players = net.players();
  // Waits for every bot still in the crew plus the owner: five bots need six players. A bot
  // dropped for failing to join lowers the number, so it cannot hold up the start for good.
  if (static_cast<int>(players.size()) < static_cast<int>(bots_.size()) + 1) return;
  for (const auto& p : players)
    if (text(p.properties, "DoneSelectRole") != "Yes") return;
  // Right after the map reloads for the next match the players' sides still read as last match's until
  // each client's reset comes back; an avatar in this scene is what shows a side was taken here.
  std::set<int> placed;
  for (client::NetView* v : owner_.networkedViews())
    if (v->gameObject().getComponent<avatar::PlayerControllerNet>()) placed.insert(v->ownerActor());
  for (const auto& p : players)
    if (!placed.count(p.actorNumber)) return;
  nlohmann::json j;
  gm->describe(j);
  // A start already flagged is left alone, as the same call serves to start and to cancel.
  if (j.value("hostStart", false)) return;
  gm->HostStartOrCancel();
  // Holds off another press for three seconds, giving the match time to report that it has
  // started.
  nextStartPress_ = owner_.now() + 3;
}

void BotCrew::update() {
  const float dt = owner_.world().clock().deltaTime();
  const double now = owner_.now();
  for (auto it = bots_.begin(); it != bots_.end();) {
    auto& b = **it;
    auto& net = b.ctx->net();
    if (!net.inRoom() && b.askedAt < 0 && isMasterState(net.state()) && !room_.empty()) {
      net.joinRoom(room_);
      b.askedAt = now;
    }
    // The patience runs from the request, not from the loss of the room, so a bot that drops out
    // of the room later than that is removed on the next frame.
    if (!net.inRoom() && b.askedAt >= 0 && now - b.askedAt > kJoinPatience) {
      owner_.log().warn("{} could not join room {}", b.name, room_);
      it = bots_.erase(it);
      continue;
    }
    b.player->frame();
    b.ctx->frame(dt);
    ++it;
  }
  // Leaving bots get only their context stepped; their player logic no longer runs.
  for (auto it = leaving_.begin(); it != leaving_.end();) {
    (*it)->ctx->frame(dt);
    it = now - (*it)->leftAt > kLeaveLinger ? leaving_.erase(it) : it + 1;
  }
  startWhenPlaced();
  showLevel();
}

// Called every frame, so the label follows a change of level or language, and does nothing while
// the menu button is absent.
void BotCrew::showLevel() {
  auto* button = owner_.world().ui().find("CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonBotLevel");
  if (!button) return;
  const auto key = level() == BotLevel::Easy   ? ui::TextKeys::kUIBOTEASY
                   : level() == BotLevel::Hard ? ui::TextKeys::kUIBOTHARD
                                               : ui::TextKeys::kUIBOTNORMAL;
  button->text = owner_.text().text(key);
}

void BotCrew::describe(nlohmann::json& out) const {
  out["level"] = levelName(level());
  auto names = nlohmann::json::array();
  for (const auto& b : bots_) names.push_back(b->name);
  out["bots"] = names;
  out["practice"] = practiceRoom_;
  out["room"] = room_;
}

// Safe to repeat, as an existing crew ends it early. Bots are turned away by nickname because each
// is a full client too and would otherwise host a crew of its own.
void addBotCrew(client::ClientContext& ctx) {
  if (ctx.controllers().get<BotCrew>() || isBotNickname(ctx.nickname())) return;
  auto& obj = ctx.world().create("BotCrew");
  ctx.world().dontDestroyOnLoad(obj);
  obj.addComponent<BotCrew>(ctx);
}

}  // namespace kop::bots
