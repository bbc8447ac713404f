#pragma once
// LanguagePanel: the language picker of the main menu's settings panel ("P_Settings/LanguageDropdown"). It
// shows the stored choice and, on a change, stores it and restarts the client at its first scene with the new
// text table, so every label translates itself again (Japanese with its own font). "LanguagePanel.Select
// POSITION" does the same from a script, also for the language already chosen.
#include <memory>
#include <string>

#include "engine/component.h"
#include "ui/language_picker.h"

namespace kop::client {
class ClientContext;
}

namespace kop::settings {

class LanguagePanel : public engine::Component {
 public:
  explicit LanguagePanel(client::ClientContext& ctx) : ctx_(ctx) {}

  std::string_view typeName() const override { return "LanguagePanel"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  ui::LangDropDown* picker() { return picker_.get(); }

 private:
  client::ClientContext& ctx_;
  std::unique_ptr<ui::LangDropDown> picker_;
  int changes_ = 0;
};

// A shipped language's name in the picker while the client shows `shownIn`.
const char* languageDisplayName(std::string_view code, std::string_view shownIn);

}  // namespace kop::settings
