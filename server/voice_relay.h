#pragma once
// VoiceRelay: the voice chat service as a pure state machine, like the room service. A peer joins one
// channel with an access token the room service minted (net/service/voice_token.h): the token names the
// channel (the room) and the member (actor number and nickname), so a peer can be nowhere else. Audio
// frames are relayed unchanged to the other members of the sender's channel only; muting happens at the
// receiving client. Frames from a peer outside a channel, over the size limit or beyond the rate limit are
// dropped and counted, never relayed.
//
// Frames are not sent one by one: each receiver's frames wait in its batch until the next relay tick
// (tick(), every batchSeconds) or until the batch would outgrow one datagram, and leave together as one
// FrameBatch. A talker in a room of ten costs its listeners one datagram a tick, not one per talker.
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
  // A receiver's frames wait at most this long for company. One frame's time: the jitter buffer absorbs it,
  // and with talkers' phases spread a listener of nine gets all nine in one datagram. 0: sent at every tick.
  double batchSeconds = 0.02;
  size_t maxBatchBytes = 1200;  // a batch leaves early rather than grow past one unfragmented datagram
};

struct VoiceRelayCounters {
  uint64_t joins = 0, refusedJoins = 0, leaves = 0;
  uint64_t framesIn = 0, framesOut = 0;
  uint64_t batchesOut = 0;  // datagrams that carried the frames out
  uint64_t dropsNotMember = 0, dropsOversize = 0, dropsRate = 0, dropsMalformed = 0;
  uint64_t joinsTooFast = 0;  // refused for the join rate (also counted in refusedJoins)
  uint64_t drops() const { return dropsNotMember + dropsOversize + dropsRate + dropsMalformed; }
};

// The relay's figures at one moment, for a metrics endpoint.
struct VoiceRelayStats {
  size_t channels = 0, members = 0;
  VoiceRelayCounters counters;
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
  // Sends the batches that are due. Call often (every poll of the socket); cheap when nothing is due.
  void tick(double now);
  // Seconds from `now` until tick() has batches to send (0: now); the socket's poll waits no longer.
  double untilNextBatch(double now) const;
  // Sends every waiting batch now, due or not: a host that sleeps a whole tick and then drains its socket
  // calls this once per tick, so a frame waits one tick (in the socket), not one in the socket and one here.
  void sendWaiting();

  size_t channelCount() const { return channels_.size(); }
  size_t memberCount() const { return memberCount_; }
  const VoiceRelayCounters& counters() const { return counters_; }
  VoiceRelayStats stats() const { return {channels_.size(), memberCount_, counters_}; }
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
    // The frames waiting for this receiver's next datagram; the buffer is reused once the sink let it go.
    std::shared_ptr<net::wire::Bytes> batch;
    bool batchWaiting = false;
  };
  struct Room {
    std::string room;
    std::unordered_map<int32_t, net::PeerId> members;  // by actor
  };
  // The channel a member is in, kept so a frame does not hash the channel's name; the map's nodes stay
  // where they are until erased, and a channel is erased only once its last member has left.
  std::vector<Room*> roomOf_;  // indexed by peer id; null: in no channel

  void join(net::PeerId peer, const std::string& token, double now);
  void leave(net::PeerId peer);
  void frame(net::PeerId peer, std::span<const uint8_t> bytes, double now);
  bool withinRate(Member& m, double now);
  bool withinJoinRate(Member& m, double now);
  void queueFrame(net::PeerId receiver, int32_t actor, uint16_t seq, std::span<const uint8_t> opus);
  void sendBatch(net::PeerId receiver);
  void sendBatches();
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
  std::vector<net::PeerId> waiting_;  // receivers with a batch to send (a stale entry is skipped)
  double nextBatch_ = -1;             // when the next tick sends the batches; < 0 before the first frame
};

}  // namespace kop::server
