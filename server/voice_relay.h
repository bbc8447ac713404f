#pragma once
// VoiceRelay: the voice chat service as a pure state machine, like the room service. A peer joins one
// channel with an access token the room service minted (net/service/voice_token.h): the token names the
// channel (the room) and the member (actor number and nickname), so a peer can be nowhere else. Audio
// frames are relayed unchanged to the other members of the sender's channel only; muting happens at the
// receiving client. Frames from a peer outside a channel, over the size limit or beyond the rate limit are
// dropped and counted, never relayed.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/service/transport.h"
#include "net/service/voice_token.h"
#include "net/service/voice_wire.h"

namespace spdlog {
class logger;
}

namespace kop::server {

struct VoiceRelaySettings {
  size_t maxFrameBytes = 320;   // a 20 ms frame at 24 kbit/s is 60 bytes; room for a louder encoder
  double framesPerSecond = 60;  // 50 a second is real time; the rest absorbs jitter on the sender's side
  double frameBurst = 10;       // frames a member may send at once after a quiet spell
  size_t maxMembersPerChannel = 64;
  // Joins one connection may ask for: each checks a signature and is announced to the whole channel, so a
  // peer joining in a loop would cost every member. A player joins once per room, a few times on reconnects.
  double joinsPerMinute = 12;
  double joinBurst = 4;
};

struct VoiceRelayCounters {
  uint64_t joins = 0, refusedJoins = 0, leaves = 0;
  uint64_t framesIn = 0, framesOut = 0;
  uint64_t dropsNotMember = 0, dropsOversize = 0, dropsRate = 0, dropsMalformed = 0;
  uint64_t joinsTooFast = 0;  // refused for the join rate (also counted in refusedJoins)
  uint64_t drops() const { return dropsNotMember + dropsOversize + dropsRate + dropsMalformed; }
};

class VoiceRelay {
 public:
  VoiceRelay(const net::VoiceTokenSigner& tokens, net::ServerSink& sink, VoiceRelaySettings settings = {},
             std::shared_ptr<spdlog::logger> logger = nullptr);
  ~VoiceRelay();
  VoiceRelay(const VoiceRelay&) = delete;
  VoiceRelay& operator=(const VoiceRelay&) = delete;

  void peerConnected(net::PeerId peer);
  void messageIn(net::PeerId peer, std::span<const uint8_t> bytes, double now);
  void peerGone(net::PeerId peer);

  size_t channelCount() const { return channels_.size(); }
  size_t memberCount() const { return memberCount_; }
  const VoiceRelayCounters& counters() const { return counters_; }
  // One line of totals for the server's log.
  std::string statsLine() const;

 private:
  struct Member {
    bool connected = false;
    std::string channel;  // empty: in no channel
    int32_t actor = 0;
    std::string nickname;
    double allowance = 0;  // frames it may still send now
    double lastFrame = 0;
    double joinAllowance = 0;  // joins it may still ask for now
    double lastJoin = 0;
    bool joinsRefused = false;  // logged once per spell of refusals
  };
  struct Room {
    std::string room;
    std::unordered_map<int32_t, net::PeerId> members;  // by actor
  };

  void join(net::PeerId peer, const std::string& token, double now);
  void leave(net::PeerId peer);
  void frame(net::PeerId peer, std::span<const uint8_t> bytes, double now);
  bool withinRate(Member& m, double now);
  bool withinJoinRate(Member& m, double now);
  void sendTo(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes);
  Member* memberAt(net::PeerId peer);

  const net::VoiceTokenSigner& tokens_;
  net::ServerSink& sink_;
  VoiceRelaySettings settings_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<Member> peers_;                       // indexed by peer id
  std::unordered_map<std::string, Room> channels_;  // by channel name
  size_t memberCount_ = 0;
  VoiceRelayCounters counters_;
  net::voice::Bytes scratch_;
};

}  // namespace kop::server
