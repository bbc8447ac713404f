// The resource templates of the thrown and dropped objects, the mud patch and their particle effects.
#include "avatar/avatar_side.h"
#include "avatar/mud_floor.h"
#include "avatar/pickup_life.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "client/particles.h"
#include "economy/catalogs/catalogs.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {

constexpr const char* kThrowableLayer = "Throwable";

// A flying object: a dynamic body slowed by `damping`, a trigger area of `area` and a small solid shell on
// its own layer, which bounces off walls but never pushes players, bags or other thrown objects.
void flyingBody(client::ClientContext& c, engine::GameObject& obj, float damping, float area, const char* sprite) {
  // These are settings of the whole physics world, not of this object; setting them again for each
  // new object repeats the same values.
  auto& physics = c.world().physics();
  physics.setIgnoreLayerCollision(kThrowableLayer, layerOf(E_Team::ROBBER), true);
  physics.setIgnoreLayerCollision(kThrowableLayer, layerOf(E_Team::POLICE), true);
  physics.setIgnoreLayerCollision(kThrowableLayer, kThrowableLayer, true);
  physics.setIgnoreLayerCollision(kThrowableLayer, "MoneyBag", true);
  engine::RigidbodyDef body;
  body.type = engine::BodyType::Dynamic;
  // Without gravity only the damping and collisions slow the object down.
  body.gravityScale = 0;
  body.linearDamping = damping;
  body.angularDamping = 1;
  obj.addComponent<engine::Rigidbody>(body);
  // The trigger sits on the object itself and not on the Throwable layer, so the ignored pairs
  // above do not silence it for avatars.
  engine::CircleColliderDef trigger;
  trigger.radius = area;
  trigger.isTrigger = true;
  obj.addComponent<engine::CircleCollider>(trigger);
  obj.addComponent<engine::SpriteRenderer>(sprite).sortingOrder = 5;
  // The shell is a child because it needs a layer of its own, apart from the trigger's.
  auto& shell = c.world().create("Body", &obj);
  shell.setLayer(kThrowableLayer);
  engine::CircleColliderDef solid;
  solid.radius = 0.25f;
  shell.addComponent<engine::CircleCollider>(solid);
}

// The child starts inactive, so it stays unseen until activated; order 6 draws it above the flying
// sprite's 5.
engine::GameObject& hiddenSprite(client::ClientContext& c, engine::GameObject& parent, const char* name,
                                 const char* sprite) {
  auto& o = c.world().create(name, &parent);
  o.addComponent<engine::SpriteRenderer>(sprite).sortingOrder = 6;
  o.setActive(false);
  return o;
}

// An item missing from the catalogue gets kDefaultThrowableSeconds, which is 3.
float catalogSeconds(const client::ClientContext& c, const char* item) {
  const auto* e = c.catalogs().matchItems.itemsDetails.find(item);
  return e ? e->effectDuration : kDefaultThrowableSeconds;
}

void particle(client::ClientContext& ctx, const char* name, const char* sprite, float seconds) {
  // The lambda keeps the `sprite` pointer, not a copy of the text, and runs later. Pass only
  // strings that live as long as the registration, such as literals.
  ctx.resources().add(name, [sprite, seconds](client::ClientContext& c, engine::GameObject& obj) {
    obj.addComponent<engine::SpriteRenderer>(sprite).sortingOrder = 10;
    obj.addComponent<client::TimedNetworkedLife>(c, seconds);
  });
}

}  // namespace

// The lambdas use the context they are handed when an object is built and capture nothing from
// this call.
void registerThrowableTemplates(client::ClientContext& ctx) {
  auto& res = ctx.resources();
  // A banana has no Rigidbody, so it lies where it is created and launchThrowable skips the
  // velocity.
  res.add(kBananaResource, [](client::ClientContext& c, engine::GameObject& obj) {
    engine::CircleColliderDef area;
    area.radius = 0.45f;
    area.isTrigger = true;
    obj.addComponent<engine::CircleCollider>(area);
    obj.addComponent<engine::SpriteRenderer>("props/banana").sortingOrder = 1;
    obj.addComponent<Banana>(c);
  });
  res.add(kCauliflowerResource, [](client::ClientContext& c, engine::GameObject& obj) {
    flyingBody(c, obj, 0.2f, 0.45f, "props/cauliflower");
    obj.addComponent<Cauliflower>(c);
  });
  res.add(kFlashbangResource, [](client::ClientContext& c, engine::GameObject& obj) {
    // Under linear damping the travel is about launch speed divided by damping, so 5.6 units at
    // 5.0 means about 28 units per second. Changing either value changes the roll. The area of 3.5
    // is the reach of the blast.
    flyingBody(c, obj, 5.0f, 3.5f, "props/flashbang");  // rolls about 5.6 units
    hiddenSprite(c, obj, "Flash", "fx/flash");
    obj.addComponent<Flashbang>(c);
  });
  res.add(kCatStunResource, [](client::ClientContext& c, engine::GameObject& obj) {
    flyingBody(c, obj, 3.0f, 3.0f, "props/catstun");
    hiddenSprite(c, obj, "Efx", "fx/stars_burst");
    obj.addComponent<CatStun>(c);
  });
  res.add(kStickyPatchResource, [](client::ClientContext& c, engine::GameObject& obj) {
    obj.setTag("StickyTrail");
    engine::BoxColliderDef floor;
    floor.size = {1.6f, 1.0f};
    floor.isTrigger = true;
    obj.addComponent<engine::BoxCollider>(floor);
    obj.addComponent<engine::SpriteRenderer>("props/mud_small").sortingOrder = -2;  // on the floor
    auto& mud = obj.addComponent<MudFloor>();
    // launchThrowable replaces this time on the launching client only. A patch has no ThrownObject
    // to receive SetThrowable, so a copy built elsewhere starts with the catalogue value.
    auto& life = obj.addComponent<PickupLife>(c, catalogSeconds(c, "Sticky Trail"));
    // The callback holds `mud` by reference, which works because both components belong to the
    // same object.
    life.onLifeEnd.add([&mud] { mud.releaseAll(); }, obj.handle());
  });
  particle(ctx, "Loveable", "fx/hearts_burst", 1.5f);
  particle(ctx, "CauliflowerExplode", "fx/cauliflower_burst", 0.8f);
}

}  // namespace kop::avatar
