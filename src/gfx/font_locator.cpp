/*
 * Builds an ordered list of font paths for a script and weight, then takes the first that is a
 * regular file. Only the file system is consulted; no font is opened here.
 */
#include "gfx/font_locator.h"

#include <filesystem>

namespace kop::gfx {

FontScript scriptForLanguage(const std::string& languageCode) {
  // The match is exact: "jp" selects Japanese, and any other code, the empty one included, selects
  // Latin.
  return languageCode == "jp" ? FontScript::Japanese : FontScript::Latin;
}

std::vector<FontFace> fontCandidates(FontScript script, bool bold, const std::vector<std::string>& extraDirs) {
  std::vector<std::string> names;
  std::vector<std::string> dirs = extraDirs;
  if (script == FontScript::Japanese) {
    // Face 0 of the Noto Sans CJK collection is the Japanese cut.
    names =
        bold ? std::vector<std::string>{"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc", "NotoSansCJKjp-Bold.otf",
                                        "NotoSansCJKjp-Regular.otf"}
             : std::vector<std::string>{"NotoSansCJK-Regular.ttc", "NotoSansCJKjp-Regular.otf", "NotoSansCJK-Bold.ttc"};
    dirs.insert(dirs.end(), {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/noto",
                             "/usr/share/fonts/noto-cjk", "/usr/share/fonts/google-noto-cjk"});
  } else {
    // A bold request ends with the regular file, so a missing bold cut still yields a readable
    // font.
    names = bold ? std::vector<std::string>{"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}
                 : std::vector<std::string>{"DejaVuSans.ttf", "DejaVuSansCondensed.ttf"};
    dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
                             "/usr/local/share/fonts"});
  }
  std::vector<FontFace> out;
  // The folder outranks the name: a regular face in an earlier folder wins over a bold one in a
  // later folder.
  for (const auto& dir : dirs)
    for (const auto& name : names) out.push_back({dir + "/" + name, 0});
  return out;
}

FontLookup locateFont(FontScript script, bool bold, const std::vector<std::string>& extraDirs) {
  FontLookup result;
  std::string tried;
  for (const auto& candidate : fontCandidates(script, bold, extraDirs)) {
    std::error_code ec;
    // The error_code form does not throw on a file system error; such a path counts as missing and
    // the search goes on.
    if (std::filesystem::is_regular_file(candidate.path, ec)) {
      result.face = candidate;
      return result;
    }
    tried += (tried.empty() ? "" : ", ") + candidate.path;
  }
  // Reached only when every candidate failed; result.face stays empty, which is how callers detect
  // the failure.
  result.error = std::string("no ") + (script == FontScript::Japanese ? "Japanese (Noto CJK)" : "Latin (DejaVu)") +
                 " font found; install " + (script == FontScript::Japanese ? "fonts-noto-cjk" : "fonts-dejavu-core") +
                 ". Tried: " + tried;
  return result;
}

}  // namespace kop::gfx
