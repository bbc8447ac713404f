#pragma once
// The resource templates of the player avatar, "CharRobber" and "CharPolice": what every client builds when
// an avatar is created through the room service.
//
// Object layout (children in this order; other features find them by index or name):
//   <avatar>            NetView, Rigidbody, BoxCollider (solid body box), CircleCollider (trigger area),
//                       RobberNet, PlayerCollisionNet, PlayerStatisticNet, PlayerRankNet, ThrowableNet,
//                       ItemSlot, AvatarDisguise, PlayerControllerNet, AvatarPets (its two pet objects are scene
//                       objects of their own)
//     0 Sprite          SpriteRenderer, Animator, PlayerAnimatorNet, AvatarFootsteps
//         0 MoneybagDisplay   (the carried bag, hidden)
//         1 DashEFX           (dashEFX, hidden)
//         2 Shadow
//     1 CanvasPlayerName      scale 0.01; child PlayerNameText (WorldText)
//     2 CanvasReleasedBar     scale 0.01, hidden; child Fill (WorldBar)
//     3 AimPoint              child AimMarker (sprite hidden until a throwable is held)
//     4 ThrowPoint            child ThrowOrigin (where thrown objects start)
//     5 EmoteQuickchatCanvas  scale 0.01; children Emote (hidden), Quickchat (hidden; child QuickchatText)
//     6 RankBadge             hidden until the first promotion
//     7 KupangDisplay         hidden; children Icon, Label (WorldText)
//     8 PointLight            the seasonal light, hidden
//     9 PropUndercover        the prop of a prop disguise (SpriteRenderer, Animator), hidden
namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class GameObject;
}

namespace kop::avatar {

inline constexpr float kBodyBoxSize = 0.4f;
inline constexpr float kTriggerRadius = 0.5f;

// Registers both templates with the context's resources.
void registerAvatarTemplates(client::ClientContext& ctx);

// Builds one avatar on `obj` (already carrying its NetView); `police` picks the side.
void buildAvatar(client::ClientContext& ctx, engine::GameObject& obj, bool police);

}  // namespace kop::avatar
