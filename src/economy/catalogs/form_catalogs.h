#pragma once
// Month names and their day texts for the birth-date form.
#include <string>
#include <string_view>
#include <vector>

#include "economy/catalogs/catalog_list.h"

namespace kop::economy {

struct dayCount {
  std::string name;               // month name as shown in the month picker
  std::vector<std::string> list;  // day texts offered for that month, in order
};

inline const std::string& catalogCode(const dayCount& e) { return e.name; }

struct SO_DayMonth {
  CatalogList<dayCount> dayList;

  // Month picker options: every entry's name in list order.
  std::vector<std::string> monthNames() const {
    std::vector<std::string> out;
    for (const dayCount& d : dayList) out.push_back(d.name);
    return out;
  }
  // Day picker options for `month` (exact name): the lists of every entry with that name, one
  // after the other.
  std::vector<std::string> daysOf(std::string_view month) const {
    std::vector<std::string> out;
    for (const dayCount* d : dayList.findAll(month)) out.insert(out.end(), d->list.begin(), d->list.end());
    return out;
  }
};

}  // namespace kop::economy
