/*
 * Keeps the chosen language as a position in a list of codes and writes both position and code to
 * the preferences. onCreated restores the position without storing or restarting, while
 * onValueChanged stores, saves and then asks for the restart.
 */
#include "ui/language_picker.h"

#include <spdlog/spdlog.h>

#include "ui/preference_keys.h"

namespace kop::ui {

LangDropDown::LangDropDown(std::vector<std::string> myLangs, IPreferences& prefs,
                           std::function<void()> reloadFirstScene, LogFn log)
    : myLangs_(std::move(myLangs)),
      prefs_(prefs),
      reloadFirstScene_(std::move(reloadFirstScene)),
      log_(std::move(log)) {}

void LangDropDown::log(std::string_view line) const {
  if (log_)
    log_(line);
  else
    spdlog::info("{}", line);
}

void LangDropDown::onCreated() {
  int stored = prefs_.getInt(prefs::kLanguageIndex, prefs::kLanguageIndex.defaultInt);
  // With two languages, a stored 5 is logged and becomes 0. A stored 0 with an empty list passes
  // without a log line.
  if (stored < 0 || stored >= static_cast<int>(myLangs_.size())) {
    if (stored != 0) log("stored language position " + std::to_string(stored) + " is not in the picker, using 0");
    stored = 0;
  }
  index_ = stored;
}

void LangDropDown::onValueChanged(int position) {
  if (position < 0 || position >= static_cast<int>(myLangs_.size())) {
    log("language position " + std::to_string(position) + " is not in the picker");
    return;
  }
  index_ = position;
  const std::string& code = myLangs_[static_cast<std::size_t>(position)];
  prefs_.setInt(prefs::kLanguageIndex, position);
  prefs_.setString(prefs::kLanguage, code);
  // The restart must not lose the choice.
  prefs_.save();
  log("language changed to " + code);
  // Runs last, so nothing here touches the picker after the restart has been requested.
  if (reloadFirstScene_) reloadFirstScene_();
}

}  // namespace kop::ui
