// AvatarVoice: joining the room's voice channel from the owner's avatar and the two voice button pairs.
#include "avatar/avatar_voice.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "avatar/avatar_operations.h"
#include "avatar/player_controller_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "comms/voice_chat_manager.h"
#include "engine/world.h"

namespace kop::avatar {

using platform::VoiceChannelState;

AvatarVoice::AvatarVoice(client::ClientContext& ctx, MatchControls controls)
    : ctx_(ctx), controls_(std::move(controls)) {}

// The voice service is given a plain pointer to this object, which has to be withdrawn before the
// object goes. listening_ makes that happen once, in onDestroy or else here.
AvatarVoice::~AvatarVoice() {
  if (listening_) ctx_.voice().removeEvents(this);
}

void AvatarVoice::awake() {
  ctx_.voice().addEvents(this);
  listening_ = true;
  bindButtons();
  registerOperations();
}

void AvatarVoice::onDestroy() {
  if (listening_) ctx_.voice().removeEvents(this);
  listening_ = false;
}

void AvatarVoice::describe(nlohmann::json& out) const { out["joinRequests"] = joinRequests_; }

void AvatarVoice::bindButtons() {
  auto bind = [this](const UiRef& ref, void (AvatarVoice::*action)()) {
    if (auto n = ref.lock()) n->onClick.add([this, action] { (this->*action)(); }, handle());
  };
  bind(controls_.hearingOn, &AvatarVoice::VoiceHearingOn);
  bind(controls_.hearingOff, &AvatarVoice::VoiceHearingOff);
  // Unlike hearingOn, which turns hearing on, voiceOn is the button shown while the microphone is
  // not muted, and pressing it mutes.
  bind(controls_.voiceOn, &AvatarVoice::VoiceMuteSelfOn);
  bind(controls_.voiceOff, &AvatarVoice::VoiceMuteSelfOff);
}

void AvatarVoice::registerOperations() {
  auto& ops = ctx_.world().ops();
  ops.addSimple(
      ops::kAvatarVoiceVoiceHearingOn, [this] { VoiceHearingOn(); }, handle());
  ops.addSimple(
      ops::kAvatarVoiceVoiceHearingOff, [this] { VoiceHearingOff(); }, handle());
  ops.addSimple(
      ops::kAvatarVoiceVoiceMuteSelfOn, [this] { VoiceMuteSelfOn(); }, handle());
  ops.addSimple(
      ops::kAvatarVoiceVoiceMuteSelfOff, [this] { VoiceMuteSelfOff(); }, handle());
}

std::string AvatarVoice::roomCode() const {
  const auto* room = ctx_.net().currentRoom();
  return room ? room->name : std::string();
}

// Falls back to the nickname when the controller, its label or the text component is missing, or
// the text is empty.
std::string AvatarVoice::nameLabelText() const {
  const auto* avatar = gameObject().getComponent<PlayerControllerNet>();
  const auto* label = avatar ? avatar->nameLabel() : nullptr;
  const auto* text = label ? label->getComponent<WorldText>() : nullptr;
  return text && !text->text.empty() ? text->text : ctx_.nickname();
}

// Takes one of four ways: wait for a sign-in under way, start one, show the buttons of a channel
// already joined, or join now. The first two return here and leave the join to a delayed
// RejoinVoice.
void AvatarVoice::beginVoice() {
  auto& voice = ctx_.voice();
  if (!voice.isLoggedIn()) {
    if (voice.isLoggingIn())
      invoke("RejoinVoice", kVoiceSigningInRetry, [this] { RejoinVoice(); });
    else
      invoke("ReconnectVoice", kVoiceReconnectDelay, [this] { ReconnectVoice(); });
    return;
  }
  const auto state = voice.channelState();
  if (state == VoiceChannelState::Connected || state == VoiceChannelState::Connecting) {
    // A new avatar in a channel already joined (a side swap re-spawns it) starts with its buttons hidden:
    // the set-up shows the right ones again.
    SetupHearing();
    SetupVoice();
    return;
  }
  joinRoomChannel();
}

void AvatarVoice::ReconnectVoice() {
  // The outcome of the login is not looked at here; RejoinVoice checks it after the delay.
  ctx_.voice().login(nameLabelText());
  invoke("RejoinVoice", kVoiceRejoinAfterLogin, [this] { RejoinVoice(); });
}

// Checks the state again because it may have changed during the delay: without a login there is no
// join, and a channel already entered is not joined twice. It tries once and schedules nothing
// further.
void AvatarVoice::RejoinVoice() {
  auto& voice = ctx_.voice();
  if (voice.isLoggedIn() && !voice.inChannel()) joinRoomChannel();
}

void AvatarVoice::joinRoomChannel() {
  // Counts requests, not successes: it rises even when the service is unavailable or the join
  // fails.
  ++joinRequests_;
  // The room's name is the channel's name, so players in the same room ask for the same channel.
  const std::string code = roomCode();
  if (!ctx_.voice().isAvailable())
    ctx_.log().info("no voice service: voice channel {} not joined", code);
  else if (!ctx_.voice().joinChannel(code))
    ctx_.log().warn("voice channel {} could not be joined", code);
  // Runs whether or not the join worked, so that one button of each pair shows;
  // onChannelStateChanged repeats it once the channel is connected.
  SetupHearing();
  SetupVoice();
}

void AvatarVoice::onChannelStateChanged(VoiceChannelState state, const std::string& channel, const std::string&) {
  if (state != VoiceChannelState::Connected) return;
  ctx_.log().info("Setup After Channel Connected {}", channel);
  SetupHearing();
  SetupVoice();
}

// Goes through the button methods, so the voice setting and the visible button change together.
void AvatarVoice::SetupHearing() { comms::prefersHearing(ctx_.uiPrefs()) ? VoiceHearingOn() : VoiceHearingOff(); }

void AvatarVoice::SetupVoice() {
  comms::prefersMutedMicrophone(ctx_.uiPrefs()) ? VoiceMuteSelfOn() : VoiceMuteSelfOff();
}

void AvatarVoice::VoiceHearingOn() {
  // The manager is a temporary that ends with this statement, so nothing can be kept in it between
  // presses.
  comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).HearingAllOn();
  setVisible(controls_.hearingOn, false);
  setVisible(controls_.hearingOff, true);
}

void AvatarVoice::VoiceHearingOff() {
  comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).HearingAllOff();
  setVisible(controls_.hearingOn, true);
  setVisible(controls_.hearingOff, false);
}

void AvatarVoice::VoiceMuteSelfOn() {
  comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).MuteSelfOn();
  setVisible(controls_.voiceOn, false);
  setVisible(controls_.voiceOff, true);
}

void AvatarVoice::VoiceMuteSelfOff() {
  comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).MuteSelfOff();
  setVisible(controls_.voiceOn, true);
  setVisible(controls_.voiceOff, false);
}

}  // namespace kop::avatar
