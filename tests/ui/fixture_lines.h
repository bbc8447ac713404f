#pragma once
// Reads a fixture list: one entry per line, blank lines and lines starting with '#' skipped.
#include <fstream>
#include <string>
#include <vector>

namespace kop::ui::test {

inline std::vector<std::string> fixtureLines(const std::string& name) {
  std::ifstream in(std::string(KOP_UI_FIXTURES) + "/" + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

}  // namespace kop::ui::test
