// Particle effects on the virtual clock: the controller's play, stop and timed switch-off, the particles'
// own life, the self-destroying effect (local, and networked with every copy), and the effects the maps
// place.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/net_view.h"
#include "engine/sprite_renderer.h"
#include "world/particles.h"
#include "world_cluster.h"

namespace kop::world {
namespace {

using test::WorldCluster;

// Steps a cluster's clock and checks which particles and effect objects are alive at chosen
// moments. The fixture opens a room with one client, and effect() builds an object carrying a
// particle system and the controller that plays it, so tests switch the object on and off and read
// the system. Outside the fixture, one test follows a networked effect on two clients and another
// goes through the effects that three maps place themselves.
class OnePlayer : public ::testing::Test {
 protected:
  // The default map matters: gtest builds a TEST_F fixture without arguments.
  explicit OnePlayer(const char* map = "Map01") : cluster(map) {}
  void SetUp() override {
    me = &cluster.add("ALICE");
    ASSERT_TRUE(cluster.create(*me));
  }
  // An effect of ten particles a second, each living one second.
  engine::GameObject& effect(bool autoDeactived, float duration) {
    ParticleSystemDef def;
    def.sprite = "fx/smoke";
    def.rate = 10;
    def.lifetime = 1;
    // Ten a second living one second each would give about ten at once, so this cap of 8 is what
    // limits a steady effect.
    def.maxParticles = 8;
    auto& o = me->world().create("Effect");
    o.addComponent<ParticleSystem>(def);
    o.addComponent<ParticlesController>(autoDeactived, duration);
    return o;
  }
  // Dereferences without a check, so the object has to carry a ParticleSystem, as those from
  // effect() do.
  static ParticleSystem& system(engine::GameObject& o) { return *o.getComponent<ParticleSystem>(); }

  WorldCluster cluster;
  client::ClientContext* me = nullptr;
};

TEST_F(OnePlayer, AnEffectPlaysFromItsStartStopsWhenDisabledAndPlaysAgainWhenEnabled) {
  auto& o = effect(false, 0);
  // At ten a second this makes about five particles; asking for four allows for frame rounding.
  cluster.run(0.55);
  EXPECT_TRUE(system(o).isPlaying());
  EXPECT_GE(system(o).aliveCount(), 4);
  int most = 0;
  for (int frame = 0; frame < 120; ++frame) {
    cluster.run(WorldCluster::kFrame);
    // Looking at each frame for two seconds catches a moment above the cap that a single look at
    // the end could miss.
    most = std::max(most, system(o).aliveCount());
    ASSERT_EQ(static_cast<int>(o.childCount()), system(o).aliveCount()) << "each particle is a sprite of its own";
  }
  EXPECT_EQ(most, 8) << "never more out than its cap, which a steady effect fills";
  o.setActive(false);
  EXPECT_FALSE(system(o).isPlaying());
  o.setActive(true);
  EXPECT_TRUE(system(o).isPlaying()) << "enabled again after its first play";
  system(o).Stop();
  // A little over the one-second lifetime, so even a particle born just before Stop has gone.
  cluster.run(1.1);
  EXPECT_EQ(system(o).aliveCount(), 0) << "stopped, the last ones end their life";
  EXPECT_EQ(o.childCount(), 0u);
}

TEST_F(OnePlayer, ParticlesFadeInAndOutOverTheirLife) {
  auto& o = effect(false, 0);
  cluster.run(0.12);
  ASSERT_GE(o.childCount(), 1u);
  // This pointer is used until 1.02 seconds after the start. A first particle born at about 0.1
  // seconds lives until about 1.1, so it is still there for the last check.
  auto* first = o.child(0)->getComponent<engine::SpriteRenderer>();
  EXPECT_LT(first->alpha(), 0.5f) << "just out";
  const Vec3 born = o.child(0)->localPosition();
  cluster.run(0.4);
  EXPECT_FLOAT_EQ(first->alpha(), 1.f);
  EXPECT_GT(o.child(0)->localPosition().y, born.y) << "it drifts with its velocity";
  cluster.run(0.5);
  EXPECT_LT(first->alpha(), 0.3f) << "about to go";
}

TEST_F(OnePlayer, AnAutoDeactivatingEffectSwitchesItselfOffAfterItsDurationEachTimeItIsEnabled) {
  auto& o = effect(true, 2);
  // The runs lie either side of the two-second duration: still on at 1.9, off by 2.1.
  cluster.run(1.9);
  EXPECT_TRUE(o.activeSelf());
  EXPECT_TRUE(system(o).isPlaying());
  cluster.run(0.2);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_FALSE(system(o).isPlaying());
  o.setActive(true);
  EXPECT_TRUE(system(o).isPlaying()) << "enabled again, it plays again";
  cluster.run(1.0);
  o.setActive(false);
  o.setActive(true);  // a second enabling restarts the countdown
  // The countdown interrupted above had one second left, so it would have ended within this run.
  // The new one has half a second to go, and the 0.6 after it passes its end.
  cluster.run(1.5);
  EXPECT_TRUE(o.activeSelf()) << "the earlier countdown does not cut the new one short";
  cluster.run(0.6);
  EXPECT_FALSE(o.activeSelf());
}

TEST_F(OnePlayer, ALocalBurstDestroysItselfAfterItsDuration) {
  // The object destroys itself, so the test keeps a handle, whose get() turns null, and not a raw
  // pointer.
  auto handle = spawnParticleBurst(me->world(), *me, "world/sparkle", {3, 4, 0}, 6, 0.6f).handle();
  cluster.run(0.05);
  ASSERT_NE(handle.get(), nullptr);
  EXPECT_EQ(handle.get()->getComponent<ParticleSystem>()->aliveCount(), 6) << "all at once";
  cluster.run(0.6);
  EXPECT_EQ(handle.get(), nullptr);
}

TEST(ParticleSelfDestroyNetworked, TheOwnerRemovesTheEffectAndEveryCopyGoesWithIt) {
  WorldCluster cluster;
  auto& alice = cluster.add("ALICE");
  auto& bob = cluster.add("BOB");
  for (auto* c : {&alice, &bob})
    c->resources().add("TestBurst", [](client::ClientContext& ctx, engine::GameObject& obj) {
      obj.addComponent<ParticleSelfDestroy>(ctx, 1.5f);
    });
  ASSERT_TRUE(cluster.create(alice) && cluster.join(bob));
  auto made = alice.instantiate("TestBurst", {1, 1, 0});
  ASSERT_NE(made.get(), nullptr);
  // The id outlives the object and names the same effect on both clients, so the lookups below
  // still work after it is gone.
  const int id = made.get()->getComponent<client::NetView>()->viewId();
  // One second is inside the effect's 1.5, so Bob's copy can be seen; the 0.8 that follow bring it
  // to 1.8.
  cluster.run(1.0);
  ASSERT_NE(bob.view(id), nullptr) << "the copy arrived";
  cluster.run(0.8);
  EXPECT_EQ(alice.view(id), nullptr);
  EXPECT_EQ(bob.view(id), nullptr) << "gone with its owner's";
}

// Every map places effects its theme calls for; they run from the map's start, within their caps.
TEST(MapParticles, EveryMapsEffectsPlayAndTheOpeningConfettiEndsByItself) {
  for (const char* map : {"Map01", "Map02", "Map07"}) {
    WorldCluster cluster(map);
    auto& me = cluster.add("ALICE");
    ASSERT_TRUE(cluster.create(me)) << map;
    cluster.run(2.0);
    const auto effects = me.world().findComponents<ParticleSystem>();
    ASSERT_FALSE(effects.empty()) << map;
    for (auto* e : effects) {
      if (e->gameObject().name() == "Opening confetti") continue;
      EXPECT_TRUE(e->isPlaying()) << map << " " << e->gameObject().name();
      EXPECT_GT(e->aliveCount(), 0) << map << " " << e->gameObject().name();
      EXPECT_LE(e->aliveCount(), e->def().maxParticles) << map;
    }
    // The confetti is checked on this map alone, and the other maps are done here.
    if (std::string(map) != "Map07") continue;
    auto* confetti = me.world().find("Map/Opening confetti");
    if (!confetti)
      for (auto* o : me.world().findAllByTag("Particles", true))
        if (o->name() == "Opening confetti") confetti = o;
    // By now the confetti may have switched itself off, which is why the search by tag above takes
    // in inactive objects.
    ASSERT_NE(confetti, nullptr);
    // With the two seconds already run, the confetti has had five in which to end.
    cluster.run(3.0);
    EXPECT_FALSE(confetti->activeSelf()) << "the opening's confetti is a one-off";
  }
}

}  // namespace
}  // namespace kop::world
