#pragma once
// The language picker: stores the chosen language and restarts the client at its first scene,
// so every text is looked up again in the new table.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/localisation.h"
#include "ui/preference_access.h"

namespace kop::ui {

// The languages that ship a text table (content/text/<code>.json), in picker order.
inline constexpr std::array<std::string_view, 2> kShippedLanguages = {"en", "jp"};

class LangDropDown {
 public:
  // `reloadFirstScene` restarts the client at its first scene (the context supplies it).
  LangDropDown(std::vector<std::string> myLangs, IPreferences& prefs, std::function<void()> reloadFirstScene,
               LogFn log = {});

  // When created: select the stored position ("_language_index", default 0). A stored position
  // outside the list selects 0.
  void onCreated();
  // The picker's value changed to `position` (choosing the current language again still stores
  // it and restarts). A position outside the list is logged and ignored.
  void onValueChanged(int position);

  const std::vector<std::string>& myLangs() const { return myLangs_; }
  int index() const { return index_; }

 private:
  void log(std::string_view line) const;

  std::vector<std::string> myLangs_;
  IPreferences& prefs_;
  std::function<void()> reloadFirstScene_;
  LogFn log_;
  int index_ = 0;
};

}  // namespace kop::ui
