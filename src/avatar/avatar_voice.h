#pragma once
// AvatarVoice: the voice chat on the owner's avatar. When the avatar is created it joins the room's channel,
// signing in first when no sign-in happened yet and waiting for one that is under way; it applies the stored
// hearing and microphone choices and keeps the control group's two button pairs in step with them (exactly
// one button of each pair shows). A channel that (re)connects gets the choices again, so that what the
// buttons show and what the service does still agree after a reconnect.
//
// Only the owner's avatar carries one; it registers the voice button operations of avatar_operations.h.
#include <string>

#include "avatar/match_controls.h"
#include "engine/component.h"
#include "platform/voice.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

// A sign-in under way is given this long before the channel is tried again.
inline constexpr double kVoiceSigningInRetry = 3.0;
// No sign-in yet: this long before signing in, then this long for the sign-in to complete.
inline constexpr double kVoiceReconnectDelay = 1.0;
inline constexpr double kVoiceRejoinAfterLogin = 4.0;

class AvatarVoice final : public engine::Component, private platform::VoiceEvents {
 public:
  AvatarVoice(client::ClientContext& ctx, MatchControls controls);
  ~AvatarVoice() override;

  std::string_view typeName() const override { return "AvatarVoice"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void onDestroy() override;

  // Creation: join the channel now, or sign in / wait first.
  void beginVoice();
  void ReconnectVoice();
  void RejoinVoice();
  void SetupHearing();
  void SetupVoice();
  // The buttons.
  void VoiceHearingOn();
  void VoiceHearingOff();
  void VoiceMuteSelfOn();
  void VoiceMuteSelfOff();

  int joinRequests() const { return joinRequests_; }

 private:
  void onChannelStateChanged(platform::VoiceChannelState state, const std::string& channel,
                             const std::string& reason) override;
  void joinRoomChannel();
  std::string roomCode() const;
  std::string nameLabelText() const;
  void bindButtons();
  void registerOperations();

  client::ClientContext& ctx_;
  MatchControls controls_;
  bool listening_ = false;
  int joinRequests_ = 0;  // channel joins this avatar asked for (shown in snapshots)
};

}  // namespace kop::avatar
