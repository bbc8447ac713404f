#pragma once
// BadWordFilter: guards the display-name field of the main menu. On every edit it refuses the reserved
// display name to everyone but its one account, and removes the first forbidden word it finds (one
// occurrence per edit). The forbidden words come from content/names/<badWordTxt>.txt, one lower-case word a
// line; the name side is compared case-insensitively, the words as stored.
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class BadWordFilter : public engine::Component {
 public:
  BadWordFilter(client::ClientContext& ctx, std::string fieldPath);
  std::string_view typeName() const override { return "BadWordFilter"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void ChangeName();
  void BadWordParser();

  std::string badWordTxt = "badwords";  // names the word file
  std::string filePath, fileName;
  std::string inputFieldText;  // path of the guarded field
  std::string myString;
  std::vector<std::string> badWords;

 private:
  client::ClientContext& ctx_;
};

// Lines of a word file as the filter reads them (a trailing carriage return is dropped).
std::vector<std::string> readWordLines(const std::string& path);

}  // namespace kop::account
