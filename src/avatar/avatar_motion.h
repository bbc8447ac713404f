#pragma once
// AvatarMotion: the owner's movement state of one avatar (input direction, speeds, dash, fall, aim) as the
// controller's movement steps keep it (player_movement.cpp, player_controller_net.cpp). Copies of the avatar
// leave it at rest; they follow the stream instead (RemoteSmoothing).
#include <nlohmann/json_fwd.hpp>

#include "avatar/avatar_types.h"
#include "core/vec.h"

namespace kop::avatar {

struct AvatarMotion {
  Vec3 moveDir;
  float horizontal = 0, vertical = 0;
  float MOVE_SPEED = 10;          // may be set higher; the rank cap brings a new avatar to 8
  float MOVE_SPEED_MODIFIED = 0;  // the speed before the mud halved it
  float STORED_SPEED = 0;         // the speed before the running dash
  bool canMove = true;
  bool isMoving = false;
  E_State playerState = E_State::NORMAL;
  bool isSlow = false;  // standing in mud
  float DASH_SPEED = 20;
  float dashDuration = 0.25f;
  float dashCooldown = 3;
  float dashTimer = 0;
  bool isDashingButtonDown = false;
  bool isItemDashingButtonDown = false;  // a boots dash is in progress
  float ITEM_STORED_SPEED = 0;           // the speed before the running boots dash
  int mudFloors = 0;
  bool catStunned = false;  // a cat stun hit since the avatar last took input                     // mud floors the
                            // avatar stands on (overlapping patches slow once)
  bool isFalling = false;
  Vec3 endPos;  // where the aim marker stands
  float throwDistance = 20;

  // The snapshot keys of the movement state (a subset of the controller's).
  void describe(nlohmann::json& out) const;
};

}  // namespace kop::avatar
