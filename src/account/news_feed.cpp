/*
 * Turns a news body into a list of items, all or nothing: the first bad element ends the parse
 * with an error text and no list. An empty array is a valid, empty list.
 */
#include "account/news_feed.h"

#include <nlohmann/json.hpp>

namespace kop::account {

NewsParse parseNews(const std::string& body) {
  using nlohmann::json;
  // Read as it stands: pasting the body into a wrapper object would let a body end the wrapper early.
  json data = json::parse(body, nullptr, false);
  // With exceptions switched off in the parse call, broken JSON comes back as a discarded value.
  if (data.is_discarded()) return {std::nullopt, "not JSON"};
  if (!data.is_array()) return {std::nullopt, "not a JSON array"};
  std::vector<NewsInfo> items;
  for (const auto& element : data) {
    // Earlier elements are already in items, so after two good ones the message says "item 3".
    if (!element.is_object()) return {std::nullopt, "item " + std::to_string(items.size() + 1) + " is not an object"};
    NewsInfo item;
    for (auto [name, member] : {std::pair{"Name", &NewsInfo::Name}, std::pair{"Date", &NewsInfo::Date},
                                std::pair{"Message", &NewsInfo::Message}, std::pair{"URL", &NewsInfo::URL}}) {
      auto it = element.find(name);
      // Missing or null leaves the member empty.
      if (it == element.end() || it->is_null()) continue;
      if (!it->is_string())
        return {std::nullopt, "item " + std::to_string(items.size() + 1) + ": " + name + " is not text"};
      item.*member = it->get<std::string>();
    }
    items.push_back(std::move(item));
  }
  return {std::move(items), {}};
}

}  // namespace kop::account
