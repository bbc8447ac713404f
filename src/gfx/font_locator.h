#pragma once
// Finds the font files the front end draws with. Fonts are looked up by path from a
// fallback list (the system's own font folders), so a missing package fails clearly
// at start-up instead of drawing nothing.
#include <optional>
#include <string>
#include <vector>

namespace kop::gfx {

struct FontFace {
  std::string path;
  int faceIndex = 0;  // index inside a .ttc collection
};

// Which script a language needs. Japanese uses the CJK font; everything else DejaVu.
enum class FontScript { Latin, Japanese };

FontScript scriptForLanguage(const std::string& languageCode);

// Candidate files in order of preference for a script. `extraDirs` are searched
// first (e.g. a fonts folder shipped next to the content), then the system folders.
std::vector<FontFace> fontCandidates(FontScript script, bool bold, const std::vector<std::string>& extraDirs = {});

struct FontLookup {
  std::optional<FontFace> face;
  std::string error;  // set when no candidate exists: names every path tried
};

// First existing candidate; the error names every path that was tried.
FontLookup locateFont(FontScript script, bool bold, const std::vector<std::string>& extraDirs = {});

}  // namespace kop::gfx
