#pragma once
// The objects the items put into the map: the banana, the cauliflower, the flashbang, the cat stun and the
// sticky trail's mud patches. Each is a networked object owned by its thrower and created by its resource
// name through the room service; the owner tells every copy the item's duration and who threw it
// (`SetThrowable`, buffered), so every copy counts the same fuse and falls for the same time.
//
// Who decides a hit: a banana, a flashbang's blast and a cat's stun are decided by the victim's own client
// about its own avatar (it sees itself where it really is), which then tells every client (`PlayerFall`,
// `BlindByFlashbang`, `StunnedByCat` on its avatar, accepted only from the avatar's owner). A cauliflower's
// hit is decided by the thrower's client, which owns the flying object.
#include <map>
#include <nlohmann/json_fwd.hpp>

#include "avatar/avatar_types.h"
#include "client/net_view.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class PlayerControllerNet;

inline constexpr const char* kBananaResource = "prop_banana01_SP";
inline constexpr const char* kCauliflowerResource = "prop_cauliflower01_SP";
inline constexpr const char* kFlashbangResource = "prop_flashbang01_SP";
inline constexpr const char* kCatStunResource = "prop_catstun01_SP";
inline constexpr const char* kStickyPatchResource = "floor_mud_small01_SP";
inline constexpr float kDefaultThrowableSeconds = 3;
inline constexpr float kCauliflowerFlightSeconds = 1.5f;
inline constexpr float kCatSettleSpeed = 4;
inline constexpr float kCatExplodeDelay = 0.3f;
inline constexpr float kCatRemoveDelay = 3;
inline constexpr float kCatStunSeconds = 3;
inline constexpr float kFlashShowSeconds = 0.3f;

// Creates `resource` at `at` for the thrower, gives it `velocity` and tells every copy the duration.
engine::ObjectHandle launchThrowable(client::ClientContext& ctx, PlayerControllerNet& thrower, const char* resource,
                                     Vec3 at, Vec3 velocity, float duration);

// What every thrown object shares: the thrower and duration every copy learns, the removal its owner
// decides, and (for the flying ones) the motion stream.
class ThrownObject : public engine::Component, public client::NetStreamed {
 public:
  ThrownObject(client::ClientContext& ctx, bool streamed) : ctx_(ctx), streamed_(streamed) {}
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;
  void onDestroy() override;

  void writeStream(client::StreamWriter& out) override;
  void readStream(client::StreamReader& in, double serverSendTime) override;

  // Remote calls, accepted from the object's owner only.
  void SetThrowable(float duration, int throwerViewId);
  void DestroyMe();

  bool isMine() const;
  client::NetView* view() const;
  float dur = kDefaultThrowableSeconds;
  engine::ObjectHandle ownerGO;  // the thrower's avatar
  E_Team ownerTeam = E_Team::ROBBER;
  bool hasThrower = false;

 protected:
  bool sentByObjectOwner(const char* call) const;
  // The thrower and duration are known on this copy (the owner at launch, the others on SetThrowable).
  virtual void onThrown() {}
  // Hides the copy at once; the owner also removes the networked object.
  void hideAndRemove();
  float age() const { return age_; }
  PlayerControllerNet* thrower() const;
  client::ClientContext& ctx_;
  bool removed_ = false;

 private:
  bool streamed_;
  bool hasPacket_ = false;
  Vec3 latestPos_, positionAtLastPacket_;
  float currentTime_ = 0;
  double currentPacketTime_ = 0, lastPacketTime_ = 0;
  float age_ = 0;
};

// Avatars inside an object's trigger area, counted per collider (an avatar has two).
class AvatarsInArea {
 public:
  void enter(engine::GameObject& avatar);
  void leave(engine::GameObject& avatar);
  bool contains(const engine::GameObject& avatar) const;
  // The local player's own avatar in the area, if it is.
  PlayerControllerNet* ownAvatar() const;
  int size() const { return static_cast<int>(inside_.size()); }

 private:
  std::map<std::uint64_t, std::pair<engine::ObjectHandle, int>> inside_;
};

// Dropped behind the player; whoever steps on it falls for the banana's duration, its thrower included.
class Banana : public ThrownObject {
 public:
  explicit Banana(client::ClientContext& ctx) : ThrownObject(ctx, false) {}
  std::string_view typeName() const override { return "Banana"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void onTriggerEnter(engine::Collider& other) override;
  // Sent to the banana's owner by the client whose avatar stepped on it.
  void SteppedOnBanana(int victimViewId);

 private:
  void consume(engine::GameObject& victim);
  bool stepped_ = false;
};

// Thrown; knocks down the first avatar it hits (decided on the thrower's client), stopped by walls.
class Cauliflower : public ThrownObject {
 public:
  explicit Cauliflower(client::ClientContext& ctx) : ThrownObject(ctx, true) {}
  std::string_view typeName() const override { return "Cauliflower"; }
  void describe(nlohmann::json& out) const override;
  void start() override;
  void onTriggerEnter(engine::Collider& other) override;
  bool hitted = false;

 private:
  void burst();
};

// Thrown; after its fuse every avatar in its area is blinded, the thrower included.
class Flashbang : public ThrownObject {
 public:
  explicit Flashbang(client::ClientContext& ctx) : ThrownObject(ctx, true) {}
  std::string_view typeName() const override { return "Flashbang"; }
  void describe(nlohmann::json& out) const override;
  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
  float explodeCountdown = kDefaultThrowableSeconds;
  float explodeTimer = 0;

 protected:
  void onThrown() override;

 private:
  AvatarsInArea overlappedPlayers_;
  bool exploded_ = false;
};

// Thrown; once it settles it stuns every avatar in its area for 3 s and turns them towards it.
class CatStun : public ThrownObject {
 public:
  explicit CatStun(client::ClientContext& ctx) : ThrownObject(ctx, true) {}
  std::string_view typeName() const override { return "CatStun"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
  void readStream(client::StreamReader& in, double serverSendTime) override;

  void flickerRed();
  void ChangeToIdle();
  void Exploding();
  bool facingRight = false;
  bool alreadyIdle = false;
  bool alreadySpawnSmoke = false;

 private:
  void DelayExplode();
  AvatarsInArea overlappedPlayers_;
  bool faced_ = false;
  int stunsSent_ = 0;
};

// Registers the templates of the thrown objects, the mud patch and their particle effects.
void registerThrowableTemplates(client::ClientContext& ctx);

// A networked particle effect by its name in the particle table, owned by this client (nothing outside a room).
void spawnParticlesNamed(client::ClientContext& ctx, const char* name, Vec3 at);

}  // namespace kop::avatar
