// Voice tokens: what the room service mints and the relay checks.
#include <gtest/gtest.h>

#include "net/service/voice_token.h"

namespace kop::net {
namespace {

// Mints tokens with one signer and checks them with the same or another one, comparing either the
// claims or the error that comes back. The clock is a callable handed to the signer, so the expiry
// test moves time by assigning to a variable instead of waiting.
TEST(VoiceToken, RoundTripsItsClaimsUntilItExpires) {
  double now = 100;
  VoiceTokenSigner signer("s3cret-s3cret-s3cret-s3cret-s3cr", 90, [&] { return now; });
  // Names with the token's own separators and bytes outside ASCII survive.
  auto t = signer.mint({voiceChannelOf("kop-1", "eu", "ROOM.1/2"), "ÅSA.K", 7, 0});
  auto check = signer.check(t);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check.claims.channel, "kop-1/eu/ROOM.1/2");
  EXPECT_EQ(check.claims.nickname, "ÅSA.K");
  EXPECT_EQ(check.claims.actor, 7);
  now = 189.9;
  EXPECT_TRUE(signer.check(t).ok());
  // Minted at 100 with a lifetime of 90, the token ends at 190: 189.9 still passes, and 190 itself
  // is already too late.
  now = 190;
  EXPECT_EQ(signer.check(t).error, VoiceTokenError::Expired);
}

TEST(VoiceToken, AnotherSecretOrAChangedFieldFailsTheSignature) {
  VoiceTokenSigner signer("s3cret-s3cret-s3cret-s3cret-s3cr");
  VoiceTokenSigner other("another-another-another-another-");
  auto t = signer.mint({"app/eu/R1", "ANNA", 1, 0});
  EXPECT_EQ(other.check(t).error, VoiceTokenError::BadSignature);
  std::string raisedActor = t;
  // The inner rfind gives the last dot and the outer one the dot before it, so the character just
  // ahead of that is changed while the token keeps its shape.
  raisedActor[raisedActor.rfind('.', raisedActor.rfind('.') - 1) - 1] = '2';  // the actor's last digit
  EXPECT_EQ(signer.check(raisedActor).error, VoiceTokenError::BadSignature);
  EXPECT_EQ(signer.check(t + "0").error, VoiceTokenError::BadSignature);
  EXPECT_EQ(signer.check("v1.x.y").error, VoiceTokenError::Malformed);
}

TEST(VoiceToken, AnEmptySecretIsARandomOneNotABuiltInOne) {
  VoiceTokenSigner a, b;
  auto t = a.mint({"app/eu/R1", "ANNA", 1, 0});
  EXPECT_TRUE(a.check(t).ok());
  EXPECT_EQ(b.check(t).error, VoiceTokenError::BadSignature);
}

}  // namespace
}  // namespace kop::net
