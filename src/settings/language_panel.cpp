#include "settings/language_panel.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "settings/settings_operations.h"
#include "settings/settings_panels.h"
#include "ui/localisation.h"
#include "ui/preference_access.h"
#include "ui/preference_keys.h"

namespace kop::settings {

const char* languageDisplayName(std::string_view code, std::string_view shownIn) {
  if (code == "en") return "English";
  // Japanese in its own script only where the Japanese font draws the picker; the Latin one has no kanji.
  if (code == "jp") return shownIn == "jp" ? "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" : "Japanese";
  return "?";
}

void LanguagePanel::describe(nlohmann::json& out) const {
  out["index"] = picker_ ? picker_->index() : 0;
  out["myLangs"] = picker_ ? picker_->myLangs() : std::vector<std::string>{};
  out["language"] = ctx_.text().language();
  out["changes"] = changes_;
}

void LanguagePanel::awake() {
  std::vector<std::string> langs(ui::kShippedLanguages.begin(), ui::kShippedLanguages.end());
  auto& ctx = ctx_;
  picker_ = std::make_unique<ui::LangDropDown>(
      langs, ctx.uiPrefs(),
      [&ctx] {
        ctx.uiPrefs().save();
        ctx.text().setLanguage(ctx.world().prefs().getString(ui::prefs::kLanguage));
        ctx.loadScene("MainMenu");
      },
      [&ctx](std::string_view line) { ctx.log().info("{}", line); });
  picker_->onCreated();
  // Choosing a language from a script, or choosing the current one again, which a picker that only reports
  // changes would swallow: it still stores the choice and restarts.
  world().ops().addTyped<int>(
      ops::kLanguagePanelSelect,
      [this](int position) {
        ++changes_;
        picker_->onValueChanged(position);
      },
      handle());
  auto* dropdown = world().ui().find(std::string(kMenuPanel) + "/LanguageDropdown");
  if (!dropdown) return;
  dropdown->options.clear();
  for (const auto& code : langs) dropdown->options.push_back(languageDisplayName(code, ctx.text().language()));
  dropdown->setSelectedWithoutNotify(picker_->index());
  dropdown->onValueChanged.add(
      [this](engine::UiNode& node) {
        ++changes_;
        picker_->onValueChanged(node.selected());
      },
      handle());
}

}  // namespace kop::settings
