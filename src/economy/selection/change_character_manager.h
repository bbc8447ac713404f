#pragma once
// ChangeCharacterManager: the room's character and pet selection (content/ui/selection.json,
// `CanvasRoot/SafeAreaUI/P_CharacterChange`, opened by the lobby's character button). It lists the
// characters of the local avatar's side and every pet; owned entries can be chosen, the others show a lock.
// Accounts in the `specialCharacterAccounts` setting also get the side's special characters. A choice is
// sent at once on the avatar to every client (buffered for late joiners) and remembered in the
// "LastSelect*" preferences, which the next avatar starts from.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "rules/side.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

inline constexpr const char* kSelectionPanel = "CanvasRoot/SafeAreaUI/P_CharacterChange";

class ChangeCharacterManager : public engine::Component {
 public:
  explicit ChangeCharacterManager(client::ClientContext& ctx) : ctx_(ctx) {}
  ~ChangeCharacterManager() override;

  std::string_view typeName() const override { return "ChangeCharacterManager"; }
  void describe(nlohmann::json& out) const override;
  nlohmann::json snapshot() const;
  void awake() override;

  // Rebuilds the character list for the side of `currentPlayer` and restores the remembered choices.
  void hahah();
  void ChangeCharacter(int index);
  void ChangeCharacterSpecial(int index);
  void ChangePet(int index);
  void SetLastSelectedpet();
  void CheckAssignment();
  void TabChangeCharacter();
  void TabChangePet();
  // Button presses: locked buttons change nothing.
  void ButtonSelectCharacter(int btnIndex);
  void ButtonSelectCharacterSpecial(int btnIndex);
  void ButtonSelectPet(int btnIndex);

  engine::ObjectHandle currentPlayer;
  bool isSpecial = false;
  int currentSelectIndex = 0;
  int currentSelectPetIndex = 0;
  bool specialIsSelect = false;

 private:
  struct Button {
    int btnIndex = 0;
    bool isSpecial = false;
    std::string btnCategory;  // "Police", "Robber" or "Pet"
    std::string btnCode;
    bool isLock = false;
  };
  void refreshSpecial();
  bool sideOf(rules::E_Team& out) const;
  void buildPets();
  void clearCharacters();
  void addButton(const std::string& list, const Button& b, const std::string& icon, bool black);
  void recolour();
  void setTab(bool characters);
  void previewCharacter(bool special);
  void previewPet();
  void remember(const Button& b);
  const Button* find(const std::vector<Button>& list, int btnIndex) const;

  client::ClientContext& ctx_;
  std::vector<Button> characters_, pets_;
  bool registered_ = false;
};

// Adds the selection screen and its controller to a map scene, wired to the match controller's side choice.
void setUpSelectionMapScene(client::ClientContext& ctx);

}  // namespace kop::economy
