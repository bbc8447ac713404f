#pragma once
// Networked particle effects: short-lived objects that their owner removes after their lifetime.
#include <string_view>

#include "engine/component.h"

namespace kop::client {

class ClientContext;

// Removes its networked object `lifetime` seconds after it starts. Only the owner acts (the room service
// then removes every copy), so the effect never lingers for players who join later.
class TimedNetworkedLife : public engine::Component {
 public:
  TimedNetworkedLife(ClientContext& ctx, float lifetime) : ctx_(ctx), lifetime_(lifetime) {}
  std::string_view typeName() const override { return "TimedNetworkedLife"; }
  void describe(nlohmann::json& out) const override;
  void start() override;

 private:
  ClientContext& ctx_;
  float lifetime_;
};

// "PuffSmoke": a one-second puff of smoke.
void registerParticleTemplates(ClientContext& ctx);

}  // namespace kop::client
