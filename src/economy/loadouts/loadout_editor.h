#pragma once
// The two loadout editors opened from the shop: CustomizeQuickchat (the police or the robber phrases, by the
// shop's open sub-tab) and CustomizeEmote. Each lists every entry of its catalog (disabled ones too), locked
// when not owned; pressing a row selects it, pressing a slot puts the selected entry there (the same entry
// may fill several slots), and saving writes the working loadout whole. Layouts: content/ui/shop_loadout.json.
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

class LoadoutEditor : public engine::Component {
 public:
  ~LoadoutEditor() override;
  void describe(nlohmann::json& out) const override;

  void Open();   // shows the screen and lists the rows
  void Close();  // hides it, drops the rows, back to the first entry
  void selectRow(int btnIndex);
  void swap(int currentSlot);
  void saveAndClose();

  int currentIndex = 0;  // catalog position of the selected entry

 protected:
  LoadoutEditor(client::ClientContext& ctx, bool emotes) : ctx_(ctx), emotes_(emotes) {}
  client::ClientContext& ctx_;
  bool registered_ = false;

 private:
  struct Row {
    std::string code, label, picture;
    bool isLock = false;
    bool hasAssigned = false;
  };
  std::string panelPath() const;
  const char* category() const;
  std::vector<std::string>& working() const;
  void buildRows();
  void refreshRows();
  void showSlots();

  bool emotes_;
  bool open_ = false;
  std::vector<Row> rows_;

 public:
  bool isPoliceQuickchat = true;
};

class CustomizeQuickchat final : public LoadoutEditor {
 public:
  explicit CustomizeQuickchat(client::ClientContext& ctx) : LoadoutEditor(ctx, false) {}
  ~CustomizeQuickchat() override;
  std::string_view typeName() const override { return "CustomizeQuickchat"; }
  void awake() override;
};

class CustomizeEmote final : public LoadoutEditor {
 public:
  explicit CustomizeEmote(client::ClientContext& ctx) : LoadoutEditor(ctx, true) {}
  ~CustomizeEmote() override;
  std::string_view typeName() const override { return "CustomizeEmote"; }
  void awake() override;
};

// The two editors and their layout in the menu scene, and the client's loadout holder.
void setUpLoadoutsMenuScene(client::ClientContext& ctx);

}  // namespace kop::economy
