#pragma once
// Per-client services the menu and the lobby reach that have no owner in the context yet: the voice chat
// and the profile slice the lobby reads. Each is looked up in the context's controllers; when nothing has
// registered one, a stand-in is created that lives as long as the client (kept across scene loads).
//
//   net::voiceChat(ctx).muteParticipant("BOB");
//   if (net::lobbyProfile(ctx).ownsRobberCharacter(code)) ...
#include <cstdint>
#include <string>
#include <vector>

#include "platform/voice.h"

namespace kop::client {
class ClientContext;
}

namespace kop::net {

// What the menu and the lobby need of the player's profile. The profile cache implements it and registers
// itself as the context's `LobbyProfile` controller; until then the stand-in below answers from preferences.
class LobbyProfile {
 public:
  virtual ~LobbyProfile() = default;
  virtual bool isGuest() const = 0;                       // a guest account ("platform" preference "Guest")
  virtual std::string email() const = 0;                  // signed-in account's e-mail address, empty when unknown
  virtual std::string userName() const = 0;               // the profile's user name
  virtual void setUserName(const std::string& name) = 0;  // saved to the cloud profile for accounts
  virtual bool ownsCharacter(bool police, const std::string& code) const = 0;  // unlocked characters
  virtual std::int32_t ingameCoin() const { return 0; }                        // kupang saved up for the piggy bank
};

platform::VoiceChat& voiceChat(client::ClientContext& ctx);
LobbyProfile& lobbyProfile(client::ClientContext& ctx);

}  // namespace kop::net
