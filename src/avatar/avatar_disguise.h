#pragma once
// AvatarDisguise: undercover (the other side's first character), the prop disguise (a walking map prop),
// invisibility (the shared invisible look, no name label) and caught immunity (half transparent, cannot be
// caught). The timers run on the owner's client; the looks reach every client through remote calls sent
// buffered, so a player who joins while a disguise runs sees it too. Look calls are accepted only from the
// avatar's owner.
//
// Interplay: undercover and the prop disguise end each other (the newer wins); invisibility ends both and
// holds back the end of undercover and immunity until it is over; immunity and a prop disguise combine (the
// prop turns half transparent). A fall ends a prop disguise; a catch ends undercover and the prop disguise.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class PlayerControllerNet;

inline constexpr const char* kPropUndercoverCondition = "Prop Undercover";
inline constexpr float kUndercoverPause = 0.3f;
inline constexpr float kDisguiseEndPause = 0.2f;
inline constexpr float kInvisiblePause = 0.05f;

// The props a disguised avatar can turn into (art references), in the order ChangeToProps numbers them.
extern const std::vector<std::string> kDisguiseProps;

// How the disguises reach the pet of the avatar: a pet goes away while the avatar is a prop or invisible and
// comes back when that ends on time (not after a fall). Left empty, there is no pet.
struct PetHooks {
  std::function<bool()> petOut;
  std::function<void()> hidePet;    // the buffered DisablePet
  std::function<void()> bringBack;  // ForceEnablePet
};

class AvatarDisguise : public engine::Component {
 public:
  explicit AvatarDisguise(client::ClientContext& ctx, engine::ObjectHandle propObject)
      : ctx_(ctx), propUndercoverGO_(propObject) {}
  std::string_view typeName() const override { return "AvatarDisguise"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  // Item actions (owner only).
  void ItemUndercover(float duration);
  // Remote calls.
  void EnableUndercover();
  void DisableUndercover();
  void ItemPropUndercover(float duration);
  void ChangeToProps(int nmbr);
  void PropsToNormal();
  void ItemCharInvisible(float duration);
  void EnableInvisible();
  void DisableInvisible();
  void ItemCaughtImmune(float duration);
  void EnableInvulnerable(const std::string& condition);
  void DisableInvulnerable(const std::string& condition);

  // What ends a disguise early.
  void onFall();
  void onCaught();
  // This officer caught a robber while disguised: the disguise goes and the catch earns its achievement.
  void onCatchAsOfficer();

  PetHooks pets;

  // The keys in the avatar's snapshot: the owner's timers' flags there, the looks this client shows on a copy.
  void describeOnAvatar(nlohmann::json& out) const;
  static void describeResting(nlohmann::json& out);

 private:
  PlayerControllerNet* player() const;
  bool isMine() const;
  bool fromOwner(const char* call) const;
  void send(const char* what);
  void endPropDisguise(bool bringPetBack);
  void endUndercover();
  void hidePetIfOut();
  void bringPetBack();
  void setAvatarAlpha(float a);
  void setPropAlpha(float a);
  void showNameLabel(bool show);
  void switchLook(const std::string& set);
  void showUndercoverLook();
  void revertLook();
  std::string immunityCondition() const;

  client::ClientContext& ctx_;
  engine::ObjectHandle propUndercoverGO_;
  // Owner's timers.
  bool onUndercover_ = false;
  float undercoverTimer_ = 0;
  bool propUndercover_ = false;
  float propUndercoverTimer_ = 0;
  bool charInvisible_ = false;
  float charInvisibleTimer_ = 0;
  bool onCaughtImmune_ = false;
  float caughtImmuneTimer_ = 0;
  bool petWasOut_ = false;
  // What this client shows.
  bool lookUndercover_ = false;
  bool lookInvisible_ = false;
  int propIndex_ = -1;
  bool lookImmune_ = false;
};

}  // namespace kop::avatar
