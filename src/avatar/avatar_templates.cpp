/*
 * Builds the object tree of an avatar in code, alike for both sides except for the tag and layer,
 * the first look and the team given to the controller. registerAvatarTemplates ties each resource
 * name to buildAvatar, which makes the body, then the children, then the components that take
 * handles to those children, and at the end the controller and the pets. Children are also found
 * by index, so moving or inserting one shifts those after it.
 */
#include "avatar/avatar_templates.h"
#include "avatar/avatar_disguise.h"
#include "avatar/avatar_footsteps.h"
#include "avatar/avatar_pets.h"
#include "avatar/avatar_side.h"
#include "avatar/item_slot.h"

#include "avatar/player_animator_net.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {

engine::GameObject& child(engine::World& world, engine::GameObject& parent, const char* name, Vec3 localPos = {},
                          Vec3 scale = {1, 1, 1}) {
  auto& c = world.create(name, &parent);
  c.setLocalPosition(localPos);
  c.setLocalScale(scale);
  return c;
}

engine::GameObject& spriteChild(engine::World& world, engine::GameObject& parent, const char* name, std::string sprite,
                                Vec3 localPos = {}) {
  auto& c = child(world, parent, name, localPos);
  c.addComponent<engine::SpriteRenderer>(std::move(sprite));
  return c;
}

}  // namespace

void buildAvatar(client::ClientContext& ctx, engine::GameObject& obj, bool police) {
  auto& world = ctx.world();
  const auto& catalogs = ctx.catalogs();
  // With the label scale of 0.01, 100 units inside a label canvas make one world unit; the
  // canvas's own offset from the avatar is not shrunk.
  const Vec3 label{kLabelScale, kLabelScale, kLabelScale};
  const auto& regular = police ? catalogs.policeCharacters : catalogs.robberCharacters;
  // May be null; the sprite then starts with an empty name and animatorController keeps its
  // default.
  const auto* firstCharacter = regular.animatorLists.at(0);

  // sideOf and avatarsOf go by this tag, so without it the avatar would belong to no side.
  markSide(obj, police ? E_Team::POLICE : E_Team::ROBBER);

  engine::RigidbodyDef body;
  body.type = engine::BodyType::Dynamic;
  body.gravityScale = 0;
  // Otherwise a collision could turn the body, and the sprite and labels with it.
  body.fixedRotation = true;
  body.linearDamping = 0.5f;  // little: the walk sets the velocity every step and must keep MOVE_SPEED
  obj.addComponent<engine::Rigidbody>(body);
  engine::BoxColliderDef box;
  box.size = {kBodyBoxSize, kBodyBoxSize};
  obj.addComponent<engine::BoxCollider>(box);
  engine::CircleColliderDef area;
  // The radius of 0.5 reaches past the sides of the 0.4 box, so the area meets another avatar
  // before the bodies touch. As a trigger it reports the overlap and does not push.
  area.radius = kTriggerRadius;
  area.isTrigger = true;
  obj.addComponent<engine::CircleCollider>(area);

  // 0: the sprite with its animator part; its first child is the money bag shown while carrying, its second
  // the dash effect.
  auto& sprite = child(world, obj, "Sprite");
  sprite.addComponent<engine::SpriteRenderer>(firstCharacter ? firstCharacter->runTimeAnimController : "");
  sprite.addComponent<engine::Animator>();
  auto& moneybag = spriteChild(world, sprite, "MoneybagDisplay", "props/moneybag", {0, 0.3f, 0});
  moneybag.setActive(false);
  auto& dashEfx = spriteChild(world, sprite, "DashEFX", "props/dash_efx");
  dashEfx.setActive(false);
  auto& shadow = spriteChild(world, sprite, "Shadow", "props/shadow", {0, -0.45f, 0});
  shadow.getComponent<engine::SpriteRenderer>()->sortingOrder = -1;  // under the character
  auto& anim = sprite.addComponent<PlayerAnimatorNet>(ctx);
  if (firstCharacter) anim.animatorController = firstCharacter->runTimeAnimController;
  // AvatarFootsteps reads the Animator on its own object and looks for the NetView among the
  // parents, so it has to sit on the sprite child.
  sprite.addComponent<AvatarFootsteps>(ctx);

  // 1-2: the name label and the release bar.
  auto& nameCanvas = child(world, obj, "CanvasPlayerName", {0, 1.1f, 0}, label);
  auto& nameText = child(world, nameCanvas, "PlayerNameText");
  nameText.addComponent<WorldText>();
  auto& barCanvas = child(world, obj, "CanvasReleasedBar", {0, 1.5f, 0}, label);
  child(world, barCanvas, "Fill").addComponent<WorldBar>();
  barCanvas.setActive(false);

  // 3-4: aim and throw anchors.
  auto& aim = child(world, obj, "AimPoint");
  auto& marker = spriteChild(world, aim, "AimMarker", "ui/aim_marker", {-kAimMarkerDistance, 0, 0});
  // Only the renderer is switched off; the marker object stays active, unlike the children hidden
  // with setActive.
  marker.getComponent<engine::SpriteRenderer>()->setVisible(false);
  // The x scale of -1 mirrors what hangs on the anchor: ThrowOrigin at (0.8, 0.2) starts out at
  // (-0.8, 0.2) from the avatar.
  auto& throwAnchor = child(world, obj, "ThrowPoint", {}, {-1, 1, 1});
  child(world, throwAnchor, "ThrowOrigin", {0.8f, 0.2f, 0});

  // 5: the emote and quick-chat bubbles.
  auto& bubbles = child(world, obj, "EmoteQuickchatCanvas", {0, 1.9f, 0}, label);
  auto& emote = spriteChild(world, bubbles, "Emote", "");
  emote.setActive(false);
  auto& quick = spriteChild(world, bubbles, "Quickchat", "ui/quickchat_bubble");
  auto& quickText = child(world, quick, "QuickchatText");
  quickText.addComponent<WorldText>();
  quick.setActive(false);

  // 6-8: rank badge, kupang counter, seasonal light.
  auto& badge = spriteChild(world, obj, "RankBadge", "ui/rank1", {0.5f, 1.1f, 0});
  badge.setActive(false);
  auto& kupang = child(world, obj, "KupangDisplay", {0, 1.5f, 0}, label);
  spriteChild(world, kupang, "Icon", "world/kupang");
  child(world, kupang, "Label").addComponent<WorldText>("0");
  kupang.setActive(false);
  auto& light = child(world, obj, "PointLight");
  light.setActive(false);

  // 9: the prop a disguised avatar walks as (hidden until a prop disguise).
  auto& prop = spriteChild(world, obj, "PropUndercover", "");
  prop.addComponent<engine::Animator>();
  prop.setActive(false);

  obj.addComponent<RobberNet>();
  obj.addComponent<PlayerCollisionNet>(ctx, barCanvas.handle());
  // The handle is set on the component that addComponent returns, so the constructor cannot use
  // it; the same goes for rankGO below.
  obj.addComponent<PlayerStatisticNet>(ctx).kupangDisplayGO = kupang.handle();
  obj.addComponent<PlayerRankNet>(ctx).rankGO = badge.handle();
  obj.addComponent<ThrowableNet>();
  obj.addComponent<ItemSlot>(ctx);
  obj.addComponent<AvatarDisguise>(ctx, prop.handle());

  // The controller comes last: its creation steps find everything above.
  PlayerControllerNetDef def;
  def.playerTeam = police ? E_Team::POLICE : E_Team::ROBBER;
  // These are pointers into the context's catalogs, not copies, so the catalogs must stay in place
  // as long as the controller uses them. The sets of both sides are passed whatever the side is.
  def.policeVariantSO = &catalogs.policeCharacters;
  def.robberVariantSO = &catalogs.robberCharacters;
  def.sharedVariantSO = &catalogs.sharedCharacters;
  def.specialPoliceVariantSO = &catalogs.specialPoliceCharacters;
  def.specialRobberVariantSO = &catalogs.specialRobberCharacters;
  def.itemDetailsSO = &catalogs.matchItems;
  def.playerNameText = nameText.handle();
  def.canvasPlayerName = nameCanvas.handle();
  def.canvasReleasedBar = barCanvas.handle();
  def.aimPoint = aim.handle();
  def.throwPoint = throwAnchor.handle();
  def.emoteQuickchatCanvas = bubbles.handle();
  def.emoteGO = emote.handle();
  def.quickchatGO = quick.handle();
  def.quickchatTextGO = quickText.handle();
  def.pointLight = light.handle();
  def.dashEFX = dashEfx.handle();
  def.URL = ctx.settings().value("goldenBoxFormUrl");
  obj.addComponent<PlayerControllerNet>(ctx, def);
  // AvatarPets::start looks for the PlayerControllerNet on this object to reach the pet toggle,
  // and leaves the toggle unconnected without it. Its awake needs the NetView that obj already
  // carries.
  obj.addComponent<AvatarPets>(ctx);
}

void registerAvatarTemplates(client::ClientContext& ctx) {
  // The lambdas capture nothing: the context arrives with each build, and the resource name alone
  // decides the side.
  ctx.resources().add(kRobberResource,
                      [](client::ClientContext& c, engine::GameObject& o) { buildAvatar(c, o, false); });
  ctx.resources().add(kPoliceResource,
                      [](client::ClientContext& c, engine::GameObject& o) { buildAvatar(c, o, true); });
}

}  // namespace kop::avatar
