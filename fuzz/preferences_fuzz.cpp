// The preferences store loading an arbitrary file, mending its types, saving and loading it again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "engine/preferences.h"

namespace fs = std::filesystem;
using kop::engine::Preferences;
using kop::engine::PreferenceType;

// The input becomes the store's file, and a first store loads it, mends the types and saves. A
// second store then reads the result, which must load as good and leave nothing to mend, or the
// run aborts. The folder, logger and expected types are built once per process and shared by the
// inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = [] {
    fs::path d = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    d /= "kop_prefs_fuzz_" + std::to_string(::getpid());
    fs::create_directories(d);
    return d;
  }();
  static const auto log = std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
  static const std::map<std::string, PreferenceType, std::less<>> expected = {
      {"MusicVolume", PreferenceType::Float}, {"Mute", PreferenceType::Int}, {"Username", PreferenceType::String}};
  const fs::path file = dir / "prefs.json";
  std::error_code ec;
  // A .corrupt file from an earlier input must not carry over into this one.
  fs::remove(fs::path(file.string() + ".corrupt"), ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    // The inner scope destroys this store before the second one opens the same file.
    Preferences prefs(file, log);
    prefs.normaliseTypes(expected);
    if (!prefs.save()) return 0;
  }
  // What was saved must load as a good store with the types mended.
  Preferences again(file, log);
  if (!again.loadStatus()) std::abort();
  if (again.normaliseTypes(expected) != 0) std::abort();
  return 0;
}
