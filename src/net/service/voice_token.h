#pragma once
// Voice access tokens. The room service mints one for a player who is in a room: it names that player
// and that room's voice channel and lives a short while; the voice relay admits a connection to a channel
// only with a valid one. Tokens are signed with a server secret (HMAC-SHA256) the client never holds, so a
// client can neither forge another identity nor enter another room's channel.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kop::net {

struct VoiceClaims {
  std::string channel;   // the room's channel: application id, region and room name
  std::string nickname;  // what the other participants see
  int32_t actor = 0;     // the player's actor number in the room: one member per actor
  double expiresAt = 0;  // seconds of the signer's clock
};

// Why a token was refused; Ok when it was accepted.
enum class VoiceTokenError : uint8_t { Ok, Malformed, BadSignature, Expired };
const char* voiceTokenErrorName(VoiceTokenError error);

struct VoiceTokenCheck {
  VoiceTokenError error = VoiceTokenError::Malformed;
  VoiceClaims claims;  // only when error is Ok
  bool ok() const { return error == VoiceTokenError::Ok; }
};

// Seconds since the Unix epoch: the signer and the checker share it even in two processes.
double unixSeconds();

class VoiceTokenSigner {
 public:
  using Clock = std::function<double()>;
  // An empty secret draws a random one (tokens then hold for this process only).
  explicit VoiceTokenSigner(std::string secret = {}, double lifetimeSeconds = 90, Clock clock = {});
  std::string mint(VoiceClaims claims) const;  // sets expiresAt = now + lifetime
  VoiceTokenCheck check(const std::string& token) const;
  double lifetime() const { return lifetime_; }
  double now() const { return clock_(); }

 private:
  std::string sign(const std::string& payload) const;
  std::string secret_;
  double lifetime_;
  Clock clock_;
};

// The channel name of a room, as tokens and the relay use it.
std::string voiceChannelOf(const std::string& appId, const std::string& region, const std::string& roomName);

}  // namespace kop::net
