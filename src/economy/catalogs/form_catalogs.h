#pragma once
// Month names and their day texts for the birth-date form.
#include <string>
#include <vector>

#include "economy/catalogs/catalog_list.h"

namespace kop::economy {

struct dayCount {
    std::string name;  // month name as shown in the month picker
    std::vector<std::string> list;  // day texts offered for that month, in order
};

inline const std::string& catalogCode(const dayCount& e) { return e.name; }

struct SO_DayMonth {
    CatalogList<dayCount> dayList;
};

}  // namespace kop::economy
