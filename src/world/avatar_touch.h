#pragma once
// The touch rules of the map's hazards react to avatars only, once per avatar: through the avatar's solid
// body box (its trigger circle would make every touch count twice).
namespace kop::engine {
class Collider;
}
namespace kop::avatar {
class PlayerControllerNet;
}

namespace kop::world {

// The avatar whose body box `other` is, or nullptr for anything else (its trigger circle included).
avatar::PlayerControllerNet* touchingAvatar(engine::Collider& other);

}  // namespace kop::world
