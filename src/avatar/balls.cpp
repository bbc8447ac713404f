/*
 * Puts balls on the map and moves the copies of them that this client does not own. The owner's
 * physics state goes out through writeStream; on the other clients readStream turns each packet
 * into a pair of from and to values and restarts a timer, and update blends between the two as
 * that timer runs. putOutBalls creates the objects, whose parts come from the template set in
 * registerBallTemplate.
 */
#include "avatar/balls.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/avatar_side.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {

bool Balls::isMine() const {
  auto* v = gameObject().getComponent<client::NetView>();
  return v && v->isMine();
}

void Balls::describe(nlohmann::json& out) const {
  auto* rb = gameObject().getComponent<engine::Rigidbody>();
  const Vec2 v = rb ? rb->velocity() : Vec2{};
  out["velocity"] = {v.x, v.y};
  out["rotation"] = gameObject().rotation();
}

void Balls::awake() {
  auto* v = gameObject().getComponent<client::NetView>();
  if (v) v->addStreamed(this);
  // A copy follows the stream; only the owner's physics moves the ball.
  if (!isMine())
    if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) rb->setBodyType(engine::BodyType::Kinematic);
}

void Balls::onDestroy() {
  if (auto* v = gameObject().getComponent<client::NetView>()) v->removeStreamed(this);
}

void Balls::update() {
  // Until a first packet has arrived there is no target, and the copy stays where it was created.
  if (isMine() || !hasPacket_) return;
  currentTime_ += ctx_.world().clock().deltaTime();
  const double interval = currentPacketTime_ - lastPacketTime_;
  // Packets sent at 10.0 and 10.1 give an interval of 0.1, so 0.05 s after the second one t is
  // 0.5. The clamp holds the ball at the received state when the next packet is late. A zero
  // interval, as after the first packet, jumps straight to the target and avoids dividing by zero.
  const float t = interval > 0 ? std::clamp(static_cast<float>(currentTime_ / interval), 0.f, 1.f) : 1.f;
  gameObject().setPosition(lerp(fromPos_, toPos_, t));
  gameObject().setRotation(fromRot_ + (toRot_ - fromRot_) * t);
  if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) {
    rb->setVelocity(fromVel_ + (toVel_ - fromVel_) * t);
    rb->setAngularVelocity(fromSpin_ + (toSpin_ - fromSpin_) * t);
  }
}

void Balls::writeStream(client::StreamWriter& out) {
  auto* rb = gameObject().getComponent<engine::Rigidbody>();
  // readStream extracts these four values in the same order, so both must change together. Without
  // a body zeros are sent, which keeps the layout the same.
  out << gameObject().position() << gameObject().rotation() << (rb ? rb->velocity() : Vec2{})
      << (rb ? rb->angularVelocity() : 0.f);
}

void Balls::readStream(client::StreamReader& in, double serverSendTime) {
  Vec3 pos;
  float rot = 0, spin = 0;
  Vec2 vel;
  in >> pos >> rot >> vel >> spin;
  // No member has been touched yet, so a bad packet leaves the running blend as it was.
  if (!in.ok()) {
    ctx_.log().warn("ball: malformed state packet ignored");
    return;
  }
  auto* rb = gameObject().getComponent<engine::Rigidbody>();
  // The blend starts from what the copy shows now, not from the previous target, so a packet that
  // comes early causes no jump.
  fromPos_ = gameObject().position();
  fromRot_ = gameObject().rotation();
  fromVel_ = rb ? rb->velocity() : Vec2{};
  fromSpin_ = rb ? rb->angularVelocity() : 0.f;
  toPos_ = pos;
  toRot_ = rot;
  toVel_ = vel;
  toSpin_ = spin;
  lastPacketTime_ = hasPacket_ ? currentPacketTime_ : serverSendTime;
  currentPacketTime_ = serverSendTime;
  currentTime_ = 0;
  hasPacket_ = true;
}

void registerBallTemplate(client::ClientContext& ctx) {
  ctx.resources().add(kBallResource, [](client::ClientContext& c, engine::GameObject& obj) {
    obj.setTag(kBallResource);
    engine::RigidbodyDef body;
    body.type = engine::BodyType::Dynamic;
    // Without gravity the ball does not fall; the two damping values bring a kicked ball to rest.
    body.gravityScale = 0;
    body.linearDamping = 0.8f;
    body.angularDamping = 0.8f;
    obj.addComponent<engine::Rigidbody>(body);
    engine::CircleColliderDef shape;
    shape.radius = 0.45f;
    obj.addComponent<engine::CircleCollider>(shape);
    obj.addComponent<engine::SpriteRenderer>("props/ball").sortingOrder = 3;
    obj.addComponent<Balls>(c);
  });
}

int putOutBalls(client::ClientContext& ctx) {
  auto& net = ctx.net();
  if (!net.inRoom() || !net.isMasterClient()) return 0;
  // One ball anywhere in the world stops the whole call, so a repeat adds no second set. The
  // points are tagged "Ball" and the balls "Balls", so points are not mistaken for balls.
  if (!ctx.world().findAllByTag(kBallResource).empty()) return 0;
  const std::string name = ctx.resources().propName(kBallResource);
  if (name.empty()) return 0;
  int n = 0;
  for (auto* point : ctx.world().findAllByTag("Ball", true))
    if (ctx.instantiate(name, point->position()).get()) ++n;
  return n;
}

}  // namespace kop::avatar
