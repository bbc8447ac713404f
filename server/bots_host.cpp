/*
 * Hosts whole game clients inside the server, in groups of one less than the room size, so that
 * each room keeps a place for a person. The constructor builds every client over a bridge
 * endpoint, and frame() then moves them all, retrying create or join until each is in its group's
 * room. A RoomWatch on each group's creator benches one bot whenever a person fills the room, and
 * a benched bot is not sent back.
 */
#include "bots_host.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "bots/bot_player.h"
#include "bots_bridge.h"
#include "client/compose/game_content.h"
#include "client/context.h"
#include "net/service/room_client.h"

namespace kop::server {
namespace {

constexpr double kRetrySeconds = 2.0;
constexpr const char* kBotNames[] = {"KANCIL",  "MUSANG", "TUPAI", "HARIMAU", "HELANG",
                                     "BERUANG", "RUSA",   "BADAK", "KUCING",  "GAJAH"};

// The states from which a bot may ask for a room; in others, connectAndJoin waits.
bool onMaster(net::ClientState s) { return s == net::ClientState::OnMaster || s == net::ClientState::InLobby; }

}  // namespace

struct BotHost::Bot {
  std::unique_ptr<client::ClientContext> ctx;
  std::unique_ptr<bots::BotPlayer> player;
  int group = 0;
  bool creator = false;
  bool benched = false;  // stepped out for a person
  // Measured on now_, the sum of frame times, not on the service's clock.
  double nextTry = 0;
  // Counted for creators only: odd attempts create the room, even ones join it.
  int attempts = 0;
};

// Watches a room from its creator's client: when it is full with a person in it, one of its other bots steps out.
class BotHost::RoomWatch final : public net::NetworkListener {
 public:
  RoomWatch(BotHost& host, Bot& creator) : host_(host), creator_(creator) { creator_.ctx->net().addListener(this); }
  ~RoomWatch() override { creator_.ctx->net().removeListener(this); }
  void onPlayerEntered(const net::PlayerView& p) override {
    const auto* room = creator_.ctx->net().currentRoom();
    // With nine bots in a room of ten, the first person makes it full and one bot leaves, which
    // opens a place for the next.
    if (!room || room->playerCount < room->maxPlayers) return;
    // Whoever came last, a full room with a person in it gets a place back from a bot.
    bool person = false;
    for (const auto& other : creator_.ctx->net().players()) person = person || !bots::isBotNickname(other.nickname);
    if (!person) return;
    for (auto& b : host_.bots_)
      if (b->group == creator_.group && !b->creator && !b->benched && b->ctx->net().inRoom()) {
        host_.log_->info("bots: {} steps out of room {} (full after {} came)", b->ctx->nickname(), room->name,
                         p.nickname);
        // Without this mark connectAndJoin would send the bot straight back once it is on the
        // master again.
        b->benched = true;
        b->ctx->net().leaveRoom();
        return;
      }
  }

 private:
  BotHost& host_;
  Bot& creator_;
};

// Writes group + 1 as four base-36 digits after the B. Each digit goes in at index 1 and pushes
// the earlier ones right, so the lowest ends up last: group 0 gives B0001, group 9 B000A and group
// 35 B0010.
std::string BotHost::roomCode(int group) {
  static const char* symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string code = "B";
  int n = group + 1;
  for (int i = 0; i < 4; ++i) {
    code.insert(1, 1, symbols[n % 36]);
    n /= 36;
  }
  return code;
}

BotHost::BotHost(BotHostDef def, BotsBridge& bridge, std::shared_ptr<spdlog::logger> log)
    : def_(std::move(def)), log_(std::move(log)), cloud_(client::makeEmbeddedCloud()) {
  // At least 1, as it divides below.
  const int perRoom = std::max(1, def_.roomSize - 1);
  for (int i = 0; i < def_.bots; ++i) {
    auto b = std::make_unique<Bot>();
    b->group = i / perRoom;
    b->creator = i % perRoom == 0;
    // The last group may be short: 20 bots in rooms of ten make groups of 9, 9 and 2, and the last
    // creator starts its match at 2.
    const int inGroup = std::min(perRoom, def_.bots - b->group * perRoom);
    client::ClientContextDef cd;
    cd.homeDir = def_.home + "/" + std::to_string(i);
    cd.network = std::make_unique<net::RoomClient>(bridge.createEndpoint());
    cd.seed = def_.seed + static_cast<std::uint64_t>(i);
    cd.headless = true;
    // The ten names repeat, so from the eleventh bot on the index is added: bot 10 is KANCIL10.
    cd.nickname = bots::botNickname(std::string(kBotNames[i % std::size(kBotNames)]) +
                                    (i >= static_cast<int>(std::size(kBotNames)) ? std::to_string(i) : ""));
    cd.logName = "bot" + std::to_string(i);
    cd.content = client::gameContent(client::ContentOptions::bot());
    b->ctx = std::make_unique<client::ClientContext>(std::move(cd));
    client::useEmbeddedCloud(*b->ctx, *cloud_);
    b->ctx->start();
    b->ctx->onApplicationFocus(true);
    bots::BotPlayerDef pd;
    pd.level = def_.level;
    pd.seed = def_.seed * 977 + static_cast<std::uint64_t>(i);
    pd.hostStartsAt = b->creator ? inGroup : 0;
    pd.lobbySeconds = def_.lobbySeconds;
    b->player = std::make_unique<bots::BotPlayer>(*b->ctx, pd);
    b->nextTry = b->creator ? 0.5 : 1.5;  // the creator first
    bots_.push_back(std::move(b));
  }
  for (auto& b : bots_)
    if (b->creator) watches_.push_back(std::make_unique<RoomWatch>(*this, *b));
  log_->info("bots: {} bots ({}) in {} rooms of {} places", def_.bots, bots::levelName(def_.level),
             bots_.empty() ? 0 : bots_.back()->group + 1, def_.roomSize);
}

BotHost::~BotHost() {
  // The watches go first, as their destructors unregister from the bots' clients.
  watches_.clear();
  bots_.clear();
}

void BotHost::connectAndJoin(Bot& b) {
  auto& net = b.ctx->net();
  if (b.benched || net.inRoom() || !onMaster(net.state()) || now_ < b.nextTry) return;
  // Set before the outcome is known, so a failed try, such as a join before the room exists, is
  // repeated after the pause.
  b.nextTry = now_ + kRetrySeconds;
  const std::string code = roomCode(b.group);
  // The creator creates, and joins when the room is there already (it came back); the others join.
  if (b.creator && ++b.attempts % 2 == 1) {
    net::RoomOptions o;
    o.maxPlayers = def_.roomSize;
    o.isVisible = true;
    o.isOpen = true;
    o.properties = {{"mapScene", std::string("Map01")},  {"mapSceneName", std::string("Map01")},
                    {"roomDisplayName", "Bots " + code}, {"rName", b.ctx->nickname()},
                    {"ver", b.ctx->settings().version},  {"botMatch", true}};
    o.lobbyKeys = {"roomDisplayName", "rName", "ver", "mapSceneName"};
    net.createRoom(code, o);
  } else {
    net.joinRoom(code);
  }
}

void BotHost::frame(float dt) {
  now_ += dt;
  for (auto& b : bots_) {
    connectAndJoin(*b);
    b->player->frame();
    b->ctx->frame(dt);
  }
}

int BotHost::inRooms() const {
  int n = 0;
  for (const auto& b : bots_) n += b->ctx->net().inRoom();
  return n;
}

}  // namespace kop::server
