#pragma once
// The news feed: a JSON array of NewsInfo objects. An element that is not an object, or a member that is not text,
// makes the whole body malformed, so a broken edit never replaces the last good list.
#include <optional>
#include <string>
#include <vector>

namespace kop::account {

struct NewsInfo {
  std::string Name;
  std::string Date;
  std::string Message;
  std::string URL;  // empty: no link
};

struct NewsParse {
  std::optional<std::vector<NewsInfo>> items;
  std::string error;
};

NewsParse parseNews(const std::string& body);

}  // namespace kop::account
