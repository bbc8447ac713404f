/*
 * Runs sign-in, the channel and the audio of voice chat from one polled call: service() completes
 * a pending login, drains the relay's events, checks the join timeout, then sends captured frames,
 * plays the due ones and updates who is talking. A join passes through token request, grant, relay
 * connection, Join message and the relay's Joined answer, and channel_ stays Connecting until that
 * answer. Leaving, refusal, timeout and a lost relay all end in endChannel, which drops the
 * connection and the speakers.
 */
#include "comms/voice_service.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cassert>

#include "net/service/voice_wire.h"

namespace kop::comms {

using platform::VoiceChannelState;
using platform::VoiceLoginState;
namespace voice = net::voice;

namespace {
constexpr double kFrameSeconds = 0.02;
constexpr int kMaxCatchUpFrames = 5;  // after a long stall, skip ahead rather than play a burst
}  // namespace

// Devices passed in are kept by reference and must outlive the service; without them the
// references point at the null devices held as members.
VoiceService::VoiceService(VoiceServiceDef def)
    : def_(std::move(def)),
      capture_(def_.capture ? *def_.capture : nullCapture_),
      playback_(def_.playback ? *def_.playback : nullPlayback_),
      log_(def_.logger ? def_.logger : spdlog::default_logger()) {
  assert(def_.network && "a voice service needs the room connection that grants its tokens");
  def_.network->addListener(this);
}

VoiceService::~VoiceService() {
  // With a channel open this still uses the network, the capture device and the listeners, so they
  // must be alive here.
  leaveChannel();
  def_.network->removeListener(this);
}

// Walks a copy but checks each entry against the live list: a listener removed during the round is
// not called any more, and one added during it waits for the next event.
template <class F>
void VoiceService::notify(F&& f) {
  auto round = events_;  // a callback may register or remove listeners
  for (auto* e : round)
    if (std::find(events_.begin(), events_.end(), e) != events_.end()) f(*e);
}

void VoiceService::addEvents(platform::VoiceEvents* events) {
  if (events && std::find(events_.begin(), events_.end(), events) == events_.end()) events_.push_back(events);
}

void VoiceService::removeEvents(platform::VoiceEvents* events) { std::erase(events_, events); }

// ---- sign-in and channel ---------------------------------------------------------------------------------

void VoiceService::login(const std::string& nickname) {
  // Only the first non-empty nickname takes effect, as nothing in this class goes back to
  // SignedOut.
  if (nickname.empty() || login_ != VoiceLoginState::SignedOut) return;
  nickname_ = nickname;
  login_ = VoiceLoginState::SigningIn;
  log_->info("Login User {}", nickname_);
  notify([&](platform::VoiceEvents& e) { e.onLoginStateChanged(login_, nickname_); });
}

// The player must be signed in and already in that room, because its connection grants the token.
// True means the join is under way or done, not that audio flows; repeating it for the same room
// asks for no second token.
bool VoiceService::joinChannel(const std::string& roomCode) {
  if (login_ != VoiceLoginState::SignedIn) return false;
  const auto* room = def_.network->currentRoom();
  if (!room || room->name != roomCode) return false;
  if ((channel_ == VoiceChannelState::Connecting || channel_ == VoiceChannelState::Connected) && room_ == roomCode)
    return true;
  leaveChannel();
  room_ = roomCode;
  connectingSince_ = -1;  // the next service() starts the clock: the caller's clock is known there
  // Must come before the token request, since onVoiceGrant ignores a grant in any other state.
  setChannel(VoiceChannelState::Connecting);
  if (!def_.network->requestVoiceToken() || !def_.connectRelay) {
    endChannel("no voice service on this server");
    return false;
  }
  return true;
}

void VoiceService::leaveChannel() {
  if (channel_ != VoiceChannelState::Connecting && channel_ != VoiceChannelState::Connected) return;
  // Has to go out before endChannel, which closes and frees the relay.
  if (relay_) relay_->send(net::wire::Channel::Reliable, voice::encode(voice::ToRelay{voice::Leave{}}));
  endChannel({});
}

void VoiceService::onVoiceGrant(const net::VoiceGrant& grant) {
  // Drops a grant that arrives after leaving, one for another room, and a second one once a relay
  // connection exists.
  if (channel_ != VoiceChannelState::Connecting || grant.room != room_ || relay_) return;
  token_ = grant.token;
  relay_ = def_.connectRelay(grant.port);
  if (!relay_) return endChannel("cannot reach the voice relay");
  // The token waits in token_ until pumpRelay sees the connection come up and presents it in the
  // Join.
  relay_->open();
}

void VoiceService::onLeftRoom() { leaveChannel(); }
void VoiceService::onDisconnected(net::DisconnectCause) { leaveChannel(); }

void VoiceService::setChannel(VoiceChannelState state, const std::string& reason) {
  // Stored before anyone is told, so a listener that asks for the state gets the new one.
  channel_ = state;
  switch (state) {
    case VoiceChannelState::Connected:
      log_->info("Channel Connected {}", room_);
      break;
    case VoiceChannelState::Disconnected:
      log_->info("Channel Disconnected {}{}", room_, reason.empty() ? "" : ": " + reason);
      break;
    default:
      log_->debug("channel {} state {}", room_, int(state));
      break;
  }
  // The microphone runs only while connected and unmuted; setInputMuted applies the same rule when
  // the other half changes.
  capture_.setActive(channel_ == VoiceChannelState::Connected && !inputMuted_);
  notify([&](platform::VoiceEvents& e) { e.onChannelStateChanged(state, room_, reason); });
}

void VoiceService::endChannel(const std::string& reason) {
  if (relay_) {
    relay_->close();
    relay_.reset();
  }
  token_.clear();
  // Emptied before the callbacks run: a listener that reads participants() no longer finds these
  // speakers, and changes to speakers_ can't disturb the loop. Each talker is reported as stopped
  // before being removed, and the channel's own change comes last.
  auto gone = std::move(speakers_);
  speakers_.clear();
  for (auto& [actor, s] : gone) {
    if (s.talking) notify([&](platform::VoiceEvents& e) { e.onTalking(s.name, false); });
    auto view = viewOf(s);
    notify([&](platform::VoiceEvents& e) { e.onParticipantRemoved(view); });
  }
  selfActor_ = 0;
  setChannel(VoiceChannelState::Disconnected, reason);
}

// ---- participants ----------------------------------------------------------------------------------------

platform::VoiceParticipant VoiceService::viewOf(const Speaker& s) const {
  return {s.name, false, true, s.locallyMuted};
}

std::vector<platform::VoiceParticipant> VoiceService::participants() const {
  std::vector<platform::VoiceParticipant> out;
  // The list stays empty while connecting; afterwards the player comes first and the others follow
  // by actor number.
  if (channel_ != VoiceChannelState::Connected) return out;
  out.push_back({nickname_, true, true, false});
  for (const auto& [actor, s] : speakers_) out.push_back(viewOf(s));
  return out;
}

void VoiceService::setLocalMute(const std::string& nickname, bool muted) {
  // There is no early exit, so every speaker with this nickname is changed; an unknown name
  // changes nothing.
  for (auto& [actor, s] : speakers_) {
    if (s.name != nickname || s.locallyMuted == muted) continue;
    s.locallyMuted = muted;
    s.buffer = JitterBuffer{};  // what was waiting is not played after a mute, nor stale speech after unmute
    auto view = viewOf(s);
    notify([&](platform::VoiceEvents& e) { e.onParticipantUpdated(view); });
  }
}

void VoiceService::setHearing(bool on) {
  if (hearing_ == on) return;
  hearing_ = on;
  for (auto& [actor, s] : speakers_) s.buffer = JitterBuffer{};  // silence now, not after what was waiting
}

void VoiceService::setInputMuted(bool muted) {
  inputMuted_ = muted;
  capture_.setActive(channel_ == VoiceChannelState::Connected && !inputMuted_);
}

// ---- the loop --------------------------------------------------------------------------------------------

void VoiceService::service(double now) {
  // Set before pumpRelay, because hear() stamps arriving frames with it.
  now_ = now;
  if (login_ == VoiceLoginState::SigningIn) {
    login_ = VoiceLoginState::SignedIn;
    log_->info("User Logged {}", nickname_);
    notify([&](platform::VoiceEvents& e) { e.onLoginStateChanged(login_, nickname_); });
  }
  pumpRelay();
  if (channel_ == VoiceChannelState::Connecting) {
    // The clock covers the whole join, from waiting for the grant to the Joined answer. First
    // serviced at 50 s with the default limit of 10, a join ends on the first call after 60 s. The
    // relay was pumped just before, so an answer already received wins.
    if (connectingSince_ < 0) connectingSince_ = now;
    if (now - connectingSince_ > def_.connectTimeoutSeconds) endChannel("no answer from the voice service");
  }
  sendCaptured();
  playDue(now);
  updateTalking(now);
}

void VoiceService::pumpRelay() {
  net::TransportEvent event;
  // relay_ is tested again on each pass because handling an event can end the channel and free it.
  while (relay_ && relay_->poll(event)) {
    switch (event.kind) {
      case net::TransportEvent::Kind::Connected:
        relay_->send(net::wire::Channel::Reliable, voice::encode(voice::ToRelay{voice::Join{token_}}));
        break;
      case net::TransportEvent::Kind::Data:
        handleRelay(event.data);
        break;
      case net::TransportEvent::Kind::Closed:
        endChannel("lost the voice relay");
        break;
    }
  }
}

void VoiceService::hear(int32_t actor, uint16_t seq, std::span<const uint8_t> opus) {
  auto it = speakers_.find(actor);
  // Dropped frames don't move lastHeard either, so a muted speaker stops counting as talking once
  // the hold time runs out.
  if (it == speakers_.end() || !hearing_ || it->second.locallyMuted) return;  // muting happens here
  it->second.lastHeard = now_;
  it->second.buffer.push(seq, std::vector<uint8_t>(opus.begin(), opus.end()));
}

void VoiceService::handleRelay(const net::wire::Bytes& bytes) {
  // Audio first, read in place: it is nearly all the relay sends.
  if (auto batch = voice::decodeFrameBatch(bytes)) {
    for (const auto& f : *batch) hear(f.actor, f.seq, f.opus);
    return;
  }
  auto message = voice::decodeToClient(bytes);
  if (!message) {
    log_->warn("voice relay sent something unreadable ({} bytes)", bytes.size());
    return;
  }
  if (auto* f = std::get_if<voice::FrameFrom>(&*message)) {
    hear(f->actor, f->seq, f->opus);
  } else if (auto* j = std::get_if<voice::Joined>(&*message)) {
    if (channel_ != VoiceChannelState::Connecting) return;
    selfActor_ = j->self;
    // All members are entered before the state changes, so a listener told of Connected can
    // already read the full list; the single additions are announced after that.
    for (const auto& m : j->members) speakers_[m.actor].name = m.nickname;
    setChannel(VoiceChannelState::Connected);
    for (const auto& [actor, s] : speakers_) {
      auto view = viewOf(s);
      notify([&](platform::VoiceEvents& e) { e.onParticipantAdded(view); });
    }
  } else if (auto* r = std::get_if<voice::Refused>(&*message)) {
    endChannel(r->reason);
  } else if (auto* mj = std::get_if<voice::MemberJoined>(&*message)) {
    if (mj->member.actor == selfActor_) return;
    Speaker& s = speakers_[mj->member.actor];
    // An actor number that is already present starts over, with an empty buffer, a new decoder and
    // no local mute.
    s = Speaker{};
    s.name = mj->member.nickname;
    log_->info("{} Has join the channel", s.name);
    auto view = viewOf(s);
    notify([&](platform::VoiceEvents& e) { e.onParticipantAdded(view); });
  } else if (auto* ml = std::get_if<voice::MemberLeft>(&*message)) {
    auto it = speakers_.find(ml->actor);
    if (it == speakers_.end()) return;
    // Taken out of the map first, so listeners no longer find the speaker in participants().
    Speaker gone = std::move(it->second);
    speakers_.erase(it);
    log_->info("{} Has left the channel", gone.name);
    if (gone.talking) notify([&](platform::VoiceEvents& e) { e.onTalking(gone.name, false); });
    auto view = viewOf(gone);
    notify([&](platform::VoiceEvents& e) { e.onParticipantRemoved(view); });
  }
}

void VoiceService::sendCaptured() {
  std::array<int16_t, platform::kVoiceFrameSamples> frame{};
  const bool live = channel_ == VoiceChannelState::Connected && !inputMuted_ && relay_;
  // Drained even while muted, so unmuting never sends speech recorded before it.
  while (capture_.read(frame)) {
    if (!live) continue;
    // Created at the first frame to be sent, so a client that stays muted never sets one up.
    if (!encoder_) encoder_ = std::make_unique<VoiceEncoder>();
    auto packet = encoder_->encode(frame);
    // A failed frame uses up no sequence number, so listeners see no gap for it.
    if (packet.empty()) continue;
    // The 16-bit number wraps after 65536 frames, about 22 minutes of speech; JitterBuffer
    // compares by signed distance, so 0 follows 65535.
    relay_->send(net::wire::Channel::Unreliable,
                 voice::encode(voice::ToRelay{voice::Frame{sendSeq_++, std::move(packet)}}));
    ++framesSent_;
  }
}

void VoiceService::playDue(double now) {
  // Up to 0.1 s of delay is caught up frame by frame, beyond that the schedule restarts at now.
  // With nextPlay_ at 1.00, a call at 1.07 plays the slots 1.00, 1.02, 1.04 and 1.06; a call at
  // 1.50 plays one.
  if (nextPlay_ < 0 || now - nextPlay_ > kMaxCatchUpFrames * kFrameSeconds) nextPlay_ = now;
  std::array<int16_t, platform::kVoiceFrameSamples> frame{};
  while (now >= nextPlay_) {
    nextPlay_ += kFrameSeconds;
    for (auto& [actor, s] : speakers_) {
      // Popped once per slot for every speaker, since the buffer counts its gaps by these calls.
      // Packets and gaps go through the speaker's own decoder, whose state carries over from frame
      // to frame.
      auto slot = s.buffer.pop();
      if (slot.kind == JitterBuffer::Slot::Kind::Idle) continue;
      if (slot.kind == JitterBuffer::Slot::Kind::Packet)
        s.decoder->decode(slot.packet, frame);
      else
        s.decoder->conceal(frame);
      playback_.play(s.name, frame);
      ++framesPlayed_;
    }
  }
}

void VoiceService::updateTalking(double now) {
  for (auto& [actor, s] : speakers_) {
    // lastHeard starts far in the past, so a new speaker is silent until a frame arrives. With a
    // hold of 0.3 s and the last frame at 5.0, talking ends on the first call after 5.3.
    bool talking = now - s.lastHeard <= def_.talkingHoldSeconds;
    if (talking == s.talking) continue;
    s.talking = talking;
    notify([&](platform::VoiceEvents& e) { e.onTalking(s.name, talking); });
  }
}

}  // namespace kop::comms
