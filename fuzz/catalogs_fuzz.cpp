// The catalog loader with one of its files replaced by arbitrary bytes (the first byte picks which); the
// other files are the game's own, copied once into a scratch folder.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "economy/catalogs/catalogs.h"

namespace fs = std::filesystem;

namespace {

// Each input runs against a private, writable copy of the catalogs, built on the first call and
// kept for the life of the process. An input overwrites one file, loads the whole folder and puts
// the original bytes back, so the next input starts from the same content. The process id in the
// folder name keeps fuzzers running side by side out of each other's files.
struct Scratch {
  fs::path content;
  std::vector<fs::path> files;
};

const Scratch& scratch() {
  static const Scratch s = [] {
    Scratch out;
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    out.content = base / ("kop_catalogs_fuzz_" + std::to_string(::getpid()));
    // A process id can come round again, and the copy below throws on files that already exist.
    fs::remove_all(out.content);
    fs::create_directories(out.content);
    fs::copy(fs::path(KOP_CONTENT_DIR) / "catalogs", out.content / "catalogs", fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(out.content / "catalogs"))
      if (e.path().extension() == ".json") out.files.push_back(e.path());
    // Directory order is unspecified; sorted, the same first byte picks the same file in every
    // run.
    std::sort(out.files.begin(), out.files.end());
    return out;
  }();
  return s;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& file, const char* data, size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& s = scratch();
  if (size < 1 || s.files.empty()) return 0;
  const fs::path& target = s.files[data[0] % s.files.size()];
  const std::string original = readAll(target);
  writeAll(target, reinterpret_cast<const char*>(data + 1), size - 1);
  (void)kop::economy::loadCatalogs(s.content);
  writeAll(target, original.data(), original.size());
  return 0;
}
