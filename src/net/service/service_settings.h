#pragma once
// Limits and policies of one RoomService. Defaults suit the game; the server reads overrides from its JSON
// settings file and KOPRATU_<NAME> environment variables (server/server_settings.h).
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kop::net {

class VoiceTokenSigner;
class ClusterDirectory;

struct ServiceSettings {
  size_t maxMessageBytes = 8192;   // larger messages from a client drop it
  int maxMessagesPerSecond = 400;  // more in any one-second window drops the client
  int maxPlayersPerRoom = 10;      // cap on a room's maximum players (2 .. 64)
  size_t maxPropertyBytes = 4096;  // encoded size of one room's or one player's whole property map
  // AllBuffered calls a room keeps for late joiners. Each player may fill only its share (this over the room's
  // maximum players), so one flood cannot push out another player's state; past it, calls are relayed only.
  int maxBufferedCallsPerRoom = 512;
  // Calls whose newest one alone says what a late joiner needs (a look, a position, a shown button): a newer
  // one of the same name on the same object replaces the kept one, so the buffer holds state, not history.
  std::vector<std::string> stateBufferedCalls = {"ChangePlayerDesign", "ChangePlayerSpecialDesign", "SetPlayerPosition",
                                                 "ChangeTextColor",    "ShowButtonThrow",           "HideButtonThrow",
                                                 "StopMoneybagCount",  "ResetMoneybagTaken",
                                                 // the pet: which one is out, its look, the chosen index
                                                 "SpawnPet01", "SpawnPet02", "DisablePet", "ChangeFlyPet",
                                                 "AssignController", "SwitchAnimController", "UpdatePetIndex"};
  int maxObjectsPerRoom = 1024;  // past this, creations are refused and undone on the creator
  int maxRooms = 1000;           // rooms per server
  // Seconds of silence after which a client is dropped (ENet's own time-out follows it). Clients ping every
  // second, so a jittery or briefly stalled link keeps its players; a crashed master is replaced this soon.
  double serverTimeout = 4.0;
  // How long a room holds the place (actor, objects, properties) of a player whose connection timed out; it
  // comes back with its ticket (RejoinRoom). 0: a lost player leaves at once.
  double rejoinGraceSeconds = 30.0;
  // The stream tick: every state a receiver gets within one tick travels in one datagram. The game streams
  // at 20 Hz, so at 50 ms a receiver gets one datagram per tick with about one state from each other player
  // (a tenth of the datagrams of one per state), each state waiting half a tick on average.
  double streamBatchSeconds = 0.05;
  int defaultCcuLimit = 0;               // concurrent users per application id; 0 = no limit
  std::map<std::string, int> ccuLimits;  // per application id, overrides the default
  std::vector<std::string> appIds;       // accepted application ids; empty = any
  std::vector<std::string> regions = {"asia", "kr", "jp", "us", "eu"};
  // Voice: the relay's port and the signer its tokens are checked with. Without both, token requests are
  // ignored (no voice on this server).
  int voicePort = 0;
  std::shared_ptr<const VoiceTokenSigner> voiceTokens;
  // Cluster mode: the directory of the other nodes (their rooms, users and load). Null: this server alone.
  std::shared_ptr<ClusterDirectory> cluster;
  // Set while the server drains before it stops: no room is created here any more (a cluster places it on
  // another node; alone, the creation is refused as ServerFull). Rooms already running carry on.
  std::shared_ptr<const std::atomic<bool>> draining;

  int ccuLimitFor(const std::string& appId) const {
    auto it = ccuLimits.find(appId);
    return it != ccuLimits.end() ? it->second : defaultCcuLimit;
  }
};

}  // namespace kop::net
