/*
 * Checks the display name while it is being typed. On awake the component loads its word list and
 * subscribes to the field; each edit then runs ChangeName, which handles the reserved name, and
 * BadWordParser, which cuts out a forbidden word. The two share myString, an upper-case copy of
 * the field's text, so BadWordParser relies on ChangeName having refreshed it. Corrections are
 * written back without notifying, so they do not start another round.
 */
#include "account/bad_word_filter.h"

#include <spdlog/spdlog.h>
#include <fstream>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/ui_access.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "ui/localisation.h"

namespace kop::account {
namespace {

std::string upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Also true for an empty string, where nothing is found either.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// A file that cannot be opened gives an empty list, not an error. Blank lines are kept, so they
// count in the size that describe() reports; BadWordParser skips them.
std::vector<std::string> readWordLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

BadWordFilter::BadWordFilter(client::ClientContext& ctx, std::string fieldPath)
    : inputFieldText(std::move(fieldPath)), ctx_(ctx) {}

void BadWordFilter::awake() {
  fileName = badWordTxt + ".txt";
  filePath = ctx_.contentDir() + "/names/" + fileName;
  // A list filled in before awake is kept, and the file is then not read.
  if (badWords.empty()) {
    badWords = readWordLines(filePath);
    if (badWords.empty()) ctx_.log().warn("name filter: no words in {}", filePath);
  }
  if (auto* field = uiaccess::node(world(), inputFieldText))
    field->onValueChanged.add([this](engine::UiNode&) { ChangeName(); }, handle());
}

void BadWordFilter::ChangeName() {
  auto* field = uiaccess::node(world(), inputFieldText);
  if (!field) return;
  // Upper-casing makes the reserved-name test independent of how the player types it, which works
  // only if the configured name is itself in upper case.
  myString = upper(field->inputText());
  const auto& settings = accountServices(ctx_).settings;
  // With no owner account set, nobody may take the reserved name (a guest's empty e-mail must not match).
  const bool owner = !settings.reservedNameAccount.empty() && userData(ctx_).email == settings.reservedNameAccount;
  if (!settings.reservedDisplayName.empty() && myString == settings.reservedDisplayName && !owner) {
    net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kNAMERESERVED));
    // Clearing with a notification would call ChangeName again from inside its own handler.
    field->setInputTextWithoutNotify("");
  }
  BadWordParser();
}

// Takes the words in file order and removes the first occurrence of the first one that matches.
// With the word "bad" and myString "XBADY", the folded text is "xbady", the match is at 1, and
// erasing three characters leaves "XY", which goes back into the field in upper case.
void BadWordFilter::BadWordParser() {
  const std::string folded = lower(myString);
  for (const auto& word : badWords) {
    // An empty word would match at position 0 and raise the notice while removing nothing. The
    // search in the folded copy passes over absent words cheaply; a word stored with capitals does
    // not match, since only the name is folded.
    if (blank(word) || folded.find(word) == std::string::npos) continue;
    // The bound is written as a sum because subtracting the sizes would wrap around for a word
    // longer than the name.
    for (std::size_t at = 0; at + word.size() <= myString.size(); ++at) {
      if (lower(myString.substr(at, word.size())) != word) continue;
      myString.erase(at, word.size());
      if (auto* field = uiaccess::node(world(), inputFieldText)) field->setInputTextWithoutNotify(myString);
      net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kFORBIDDENNAME));
      return;
    }
  }
}

void BadWordFilter::describe(nlohmann::json& out) const {
  out["fileName"] = fileName;
  out["words"] = badWords.size();
  out["myString"] = myString;
}

}  // namespace kop::account
