#pragma once
// AvatarPets: the avatar's pet handling. It makes the avatar's two pet objects (ground and flying; see
// pets.h), shows at most one, and carries the pet's remote calls on the avatar's view: the owner's pet
// toggle sends `SpawnPet01`/`SpawnPet02` (by the chosen pet's kind) or `DisablePet`, buffered, so every
// client, a late joiner too, shows the same pet in the same look.
//
// The chosen pet is the remembered preference "LastSelectPetBtnIndex" (the selection screen writes it); the
// owner tells the other clients its index (`UpdatePetIndex`, buffered) when the avatar starts.
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::avatar {

class Pets;
class AIFollow;

class AvatarPets : public engine::Component {
 public:
  explicit AvatarPets(client::ClientContext& ctx) : ctx_(ctx) {}
  ~AvatarPets() override;
  std::string_view typeName() const override { return "AvatarPets"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void onDestroy() override;

  // --- local
  void EnablePet();       // the pet toggle changed (owner only): show if none is out, else hide
  void ForceEnablePet();  // after a disguise ends (owner only): show the chosen pet again
  void ChangePetAnim(int toChangeIndex, bool isFlyType);  // the selection screen, while a pet is out

  // --- remote calls
  void SpawnPet01();
  void SpawnPet02();
  void DisablePet();
  void UpdatePetIndex(int petIndexUpdate);
  void ChangeFlyPet(bool isFly);
  void AssignController(int toChangeIndex);
  void SwitchAnimController(int toChangeIndex);
  void AnimationSlideFix();
  void ResetPosition();

  int petIndex() const { return petIndex_; }
  bool doneSpawnPet() const { return doneSpawnPet_; }
  Pets* shownPet() const;
  Pets* groundPet() const;
  Pets* flyingPet() const;

 private:
  client::NetView* view() const;
  bool isMine() const;
  bool chosenPetFlies() const;
  void show(bool flying);
  void makePets();

  client::ClientContext& ctx_;
  int petIndex_ = 0;
  bool doneSpawnPet_ = false;
  engine::ObjectHandle pet01_, pet02_, petGO_;
};

}  // namespace kop::avatar
