/*
 * Admits peers to voice channels by token and passes each member's audio frames to the others in
 * its channel. messageIn() sends frames down a short path of their own and decodes the rest into
 * joins and leaves. A relayed frame is appended to a batch per receiver, which goes out on a tick
 * or when it is full. Peer state sits in vectors indexed by peer id, so peerConnected() must come
 * before a peer's messages count; the caller supplies the time, which should not run backwards.
 */
#include "voice_relay.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>

#include "net/service/voice_wire.h"

namespace kop::server {

using net::PeerId;
using net::SharedBytes;
using Lane = net::wire::Channel;
namespace voice = net::voice;

namespace {

SharedBytes pack(const voice::ToClient& message) {
  return std::make_shared<const voice::Bytes>(voice::encode(message));
}

// The room code is the last part of the channel name (application id / region / room).
std::string roomOf(const std::string& channel) {
  // "app/eu/room1" gives "room1"; a name with fewer than two slashes is returned whole.
  size_t first = channel.find('/');
  size_t second = first == std::string::npos ? first : channel.find('/', first + 1);
  return second == std::string::npos ? channel : channel.substr(second + 1);
}

}  // namespace

VoiceRelay::VoiceRelay(const net::VoiceTokenSigner& tokens, net::ServerSink& sink, VoiceRelaySettings settings,
                       std::shared_ptr<spdlog::logger> logger)
    : tokens_(tokens), sink_(sink), settings_(settings), log_(std::move(logger)) {
  // Joined lists the others already there, and a client reads at most kMaxMembers of them.
  settings_.maxMembersPerChannel = std::min(settings_.maxMembersPerChannel, voice::kMaxMembers + 1);
  if (!log_) log_ = std::make_shared<spdlog::logger>("voice-relay");  // no sinks: silent
}

VoiceRelay::~VoiceRelay() = default;

// The pointer goes into peers_, so it must not be kept across peerConnected(), which may resize
// the vector.
VoiceRelay::Member* VoiceRelay::memberAt(PeerId peer) {
  return peer < peers_.size() && peers_[peer].connected ? &peers_[peer] : nullptr;
}

void VoiceRelay::peerConnected(PeerId peer) {
  assert(peer != 0);
  if (peer >= peers_.size()) peers_.resize(size_t(peer) + 1);
  peers_[peer] = Member{};
  peers_[peer].connected = true;
  peers_[peer].joinAllowance = settings_.joinBurst;
  peers_[peer].lastJoin = -1;  // the first join sets the clock
}

void VoiceRelay::peerGone(PeerId peer) {
  if (!memberAt(peer)) return;
  // Must run while the peer still counts as connected, because leave() looks it up through
  // memberAt().
  leave(peer);
  peers_[peer].connected = false;
}

void VoiceRelay::messageIn(PeerId peer, std::span<const uint8_t> bytes, double now) {
  Member* m = memberAt(peer);
  if (!m) return;
  // Frames are the hot path and the flood risk: checked before anything is decoded or allocated.
  if (!bytes.empty() && bytes[0] == voice::kFrameKind) return frame(peer, bytes, now);
  auto message = voice::decodeToRelay(bytes);
  if (!message) {
    ++counters_.dropsMalformed;
    return;
  }
  if (auto* j = std::get_if<voice::Join>(&*message)) return join(peer, j->token, now);
  if (std::holds_alternative<voice::Leave>(*message)) return leave(peer);
}

void VoiceRelay::join(PeerId peer, const std::string& token, double now) {
  Member& asking = peers_[peer];
  // Charged before the token is checked, so joins with bad tokens use up the allowance as well.
  if (!withinJoinRate(asking, now)) {
    ++counters_.refusedJoins;
    ++counters_.joinsTooFast;
    // One line when a peer reaches the limit, not one per refused join.
    if (!asking.joinsRefused) log_->warn("voice peer {}: joins too fast, refused", peer);
    asking.joinsRefused = true;
    sendTo(peer, Lane::Reliable, pack(voice::Refused{"too many joins"}));
    return;
  }
  asking.joinsRefused = false;
  auto check = tokens_.check(token);
  if (!check.ok()) {
    ++counters_.refusedJoins;
    log_->warn("voice peer {}: join refused: {}", peer, net::voiceTokenErrorName(check.error));
    sendTo(peer, Lane::Reliable, pack(voice::Refused{net::voiceTokenErrorName(check.error)}));
    return;
  }
  const auto& claims = check.claims;
  // The room service keeps names far shorter, but what the relay announces must be what its clients read:
  // a name past the wire's limit would make every member's Joined or MemberJoined unreadable.
  if (claims.nickname.size() > voice::kMaxNameBytes || roomOf(claims.channel).size() > voice::kMaxNameBytes) {
    ++counters_.refusedJoins;
    log_->warn("voice peer {}: join refused: a name longer than {} bytes", peer, voice::kMaxNameBytes);
    sendTo(peer, Lane::Reliable, pack(voice::Refused{"name too long"}));
    return;
  }
  // The peer gives up its current channel only after its token and names have passed; from here on
  // it is out, even if the new channel turns out to be full.
  leave(peer);
  // One member per player: a second connection with the same player's token takes the first one's place.
  if (auto it = channels_.find(claims.channel); it != channels_.end()) {
    if (auto old = it->second.members.find(claims.actor); old != it->second.members.end()) {
      // Copied before leave(), which erases this entry and, if it was the last one, the channel
      // too. That is why the channel is looked up afresh below.
      PeerId previous = old->second;
      leave(previous);
      sendTo(previous, Lane::Reliable, pack(voice::Refused{"joined elsewhere"}));
    }
  }
  Room& ch = channels_[claims.channel];
  if (ch.room.empty()) ch.room = roomOf(claims.channel);
  if (ch.members.size() >= settings_.maxMembersPerChannel) {
    ++counters_.refusedJoins;
    sendTo(peer, Lane::Reliable, pack(voice::Refused{"channel full"}));
    // Reached with no members only when the limit is zero; the lookup above has then just created
    // the entry, and it must not linger.
    if (ch.members.empty()) channels_.erase(claims.channel);
    return;
  }
  voice::Joined joined{claims.actor, ch.room, {}};
  // Both the list and the announcement are made before the newcomer is added, so it is neither
  // listed to itself nor told of its own arrival. Sorting gives a stable order, which the hash map
  // does not.
  for (const auto& [actor, other] : ch.members) joined.members.push_back({actor, peers_[other].nickname});
  std::sort(joined.members.begin(), joined.members.end(),
            [](const auto& a, const auto& b) { return a.actor < b.actor; });
  SharedBytes announce = pack(voice::MemberJoined{{claims.actor, claims.nickname}});
  for (const auto& [actor, other] : ch.members) sendTo(other, Lane::Reliable, announce);
  ch.members[claims.actor] = peer;
  Member& m = peers_[peer];
  m.channel = claims.channel;
  if (roomOf_.size() < peers_.size()) roomOf_.resize(peers_.size(), nullptr);
  roomOf_[peer] = &ch;
  m.actor = claims.actor;
  m.nickname = claims.nickname;
  // A full allowance with the clock set to now: time spent outside the channel plays no part in
  // the first refill.
  m.allowance = settings_.frameBurst;
  m.lastFrame = now;
  ++memberCount_;
  ++counters_.joins;
  log_->info("voice peer {} ({}) joined channel '{}'", peer, claims.nickname, claims.channel);
  sendTo(peer, Lane::Reliable, pack(joined));
}

void VoiceRelay::leave(PeerId peer) {
  Member* m = memberAt(peer);
  if (!m || m->channel.empty()) return;
  auto it = channels_.find(m->channel);
  assert(it != channels_.end());
  // Removed before the others are told, so the leaver gets no notice of its own departure.
  it->second.members.erase(m->actor);
  SharedBytes gone = pack(voice::MemberLeft{m->actor});
  for (const auto& [actor, other] : it->second.members) sendTo(other, Lane::Reliable, gone);
  if (it->second.members.empty()) channels_.erase(it);
  m->channel.clear();
  // Must be cleared, since the room it points to may just have been erased.
  roomOf_[peer] = nullptr;
  m->batchWaiting = false;  // what waited for it is no longer its to hear
  --memberCount_;
  ++counters_.leaves;
}

// A token bucket that refills with time up to joinBurst. At 12 joins a minute it gains 0.2 a
// second, so after a burst of 4 the next join is due about 5 seconds later. A refused try moves
// the clock but keeps the fraction gained, so asking early does not delay the next join.
bool VoiceRelay::withinJoinRate(Member& m, double now) {
  if (m.lastJoin >= 0)
    m.joinAllowance =
        std::min(settings_.joinBurst, m.joinAllowance + (now - m.lastJoin) * settings_.joinsPerMinute / 60);
  m.lastJoin = now;
  if (m.joinAllowance < 1) return false;
  m.joinAllowance -= 1;
  return true;
}

bool VoiceRelay::withinRate(Member& m, double now) {
  // At 60 frames a second, 20 ms adds 1.2, so a steady talker at 50 a second spends less than it
  // gains.
  m.allowance = std::min(settings_.frameBurst, m.allowance + (now - m.lastFrame) * settings_.framesPerSecond);
  m.lastFrame = now;
  if (m.allowance < 1) return false;
  m.allowance -= 1;
  return true;
}

void VoiceRelay::frame(PeerId peer, std::span<const uint8_t> bytes, double now) {
  ++counters_.framesIn;
  Member& m = peers_[peer];
  if (m.channel.empty()) {
    ++counters_.dropsNotMember;
    return;
  }
  constexpr size_t kHeader = 3;  // kind, sequence number
  // With the default limit of 320, a message of 323 bytes passes and one of 324 is dropped.
  if (bytes.size() > kHeader + settings_.maxFrameBytes) {
    ++counters_.dropsOversize;
    return;
  }
  auto f = voice::viewFrame(bytes);
  if (!f) {
    ++counters_.dropsMalformed;
    return;
  }
  // Comes after the size and format checks, so only well-formed frames use up the allowance.
  if (!withinRate(m, now)) {
    ++counters_.dropsRate;
    return;
  }
  const Room& ch = *roomOf_[peer];
  // A lone member has no listeners; the frame counts as received but not as a drop.
  if (ch.members.size() < 2) return;
  // Only the first frame since the last tick sets the deadline: one at 10.00 makes the batches due
  // at 10.02, and later frames do not push that back.
  if (nextBatch_ < 0) nextBatch_ = now + settings_.batchSeconds;
  for (const auto& [actor, other] : ch.members) {
    if (other == peer) continue;
    ++counters_.framesOut;
    queueFrame(other, m.actor, f->seq, f->opus);
  }
}

void VoiceRelay::queueFrame(PeerId receiver, int32_t actor, uint16_t seq, std::span<const uint8_t> opus) {
  Member& r = peers_[receiver];
  // Tested before appending, so the waiting batch leaves without this frame, which then opens a
  // new one. batchWaiting is tested first because the batch pointer may still be null.
  if (r.batchWaiting && (r.batch->size() + voice::batchedFrameBytes(opus.size()) > settings_.maxBatchBytes ||
                         voice::framesInBatch(*r.batch) >= voice::kMaxBatchFrames))
    sendBatch(receiver);
  if (!r.batchWaiting) {
    // The sink copies what it sends (a socket into its packet), so last tick's buffer is normally free again.
    if (!r.batch || r.batch.use_count() > 1) r.batch = std::make_shared<voice::Bytes>();
    voice::beginFrameBatch(*r.batch);
    r.batchWaiting = true;
    waiting_.push_back(receiver);
  }
  voice::appendToFrameBatch(*r.batch, actor, seq, opus);
}

void VoiceRelay::sendBatch(PeerId receiver) {
  Member& r = peers_[receiver];
  // waiting_ can name a receiver twice, after an early send or a leave and rejoin within one tick.
  // The flag lets only the first entry send.
  if (!r.batchWaiting) return;
  r.batchWaiting = false;
  ++counters_.batchesOut;
  sendTo(receiver, Lane::Unreliable, r.batch);
}

void VoiceRelay::sendBatches() {
  for (PeerId receiver : waiting_)
    if (memberAt(receiver)) sendBatch(receiver);
  waiting_.clear();
}

void VoiceRelay::tick(double now) {
  if (nextBatch_ < 0 || now < nextBatch_) return;
  sendWaiting();
}

void VoiceRelay::sendWaiting() {
  sendBatches();
  nextBatch_ = -1;  // the next frame starts the clock: no frame waits longer than batchSeconds
}

double VoiceRelay::untilNextBatch(double now) const {
  // With nothing waiting, a frame arriving right now would be due after batchSeconds, so a poll
  // may sleep that long without making it late.
  if (nextBatch_ < 0) return settings_.batchSeconds;
  return std::max(0.0, nextBatch_ - now);
}

void VoiceRelay::sendTo(PeerId peer, Lane channel, const SharedBytes& bytes) { sink_.send(peer, channel, bytes); }

std::string VoiceRelay::statsLine() const {
  const auto& c = counters_;
  return fmt::format(
      "voice: channels {} members {} joins {} refused {} frames in {} out {} in {} batches drops {} (not member {}, "
      "oversize {}, rate {}, malformed {}) joins too fast {}",
      channels_.size(), memberCount_, c.joins, c.refusedJoins, c.framesIn, c.framesOut, c.batchesOut, c.drops(),
      c.dropsNotMember, c.dropsOversize, c.dropsRate, c.dropsMalformed, c.joinsTooFast);
}

}  // namespace kop::server
