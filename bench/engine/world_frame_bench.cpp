// One frame of a world shaped like a match: ~20 moving avatars with bodies and trigger areas, static walls and
// zones, a few timed tasks. The game runs at 60 frames per second, so a frame must stay far below 16 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

struct Wanderer : Component {
  Rigidbody* body = nullptr;
  float phase = 0;
  void start() override { body = gameObject().getComponent<Rigidbody>(); }
  void fixedUpdate() override {
    phase += world().clock().fixedDeltaTime();
    body->setVelocity({std::cos(phase) * 8, std::sin(phase * 1.3f) * 8});
  }
  Task blink() {
    for (;;) co_await wait(0.25);
  }
};

void buildMatch(World& w, int avatars) {
  for (int i = 0; i < 8; ++i) {
    GameObject& wall = w.create("Wall");
    wall.setPosition({static_cast<float>(i) * 6 - 20, (i % 2) ? 12.f : -12.f, 0});
    BoxColliderDef d;
    d.size = {6, 1};
    wall.addComponent<BoxCollider>(d);
  }
  for (int i = 0; i < 4; ++i) {
    GameObject& zone = w.create("Mud");
    zone.setPosition({static_cast<float>(i) * 8 - 12, 0, 0});
    BoxColliderDef d;
    d.size = {3, 3};
    d.isTrigger = true;
    zone.addComponent<BoxCollider>(d);
  }
  for (int i = 0; i < avatars; ++i) {
    GameObject& a = w.create("Avatar");
    a.setLayer(i % 2 ? "Police" : "Robber");
    a.setPosition({static_cast<float>(i % 5) * 3 - 6, static_cast<float>(i / 5) * 3 - 6, 0});
    RigidbodyDef rd;
    rd.fixedRotation = true;
    a.addComponent<Rigidbody>(rd);
    a.addComponent<CircleCollider>();
    GameObject& area = w.create("CatchArea", &a);
    CircleColliderDef cd;
    cd.radius = 1.2f;
    cd.isTrigger = true;
    area.addComponent<CircleCollider>(cd);
    auto& wanderer = a.addComponent<Wanderer>();
    wanderer.phase = static_cast<float>(i);
    wanderer.startTask(wanderer.blink());
  }
}

void BM_WorldFrame(benchmark::State& state) {
  World world;
  buildMatch(world, static_cast<int>(state.range(0)));
  world.frame(0.1f);
  for (auto _ : state) world.frame(1.f / 60.f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldFrame)->Arg(20)->Arg(60);

}  // namespace
}  // namespace kop::engine
