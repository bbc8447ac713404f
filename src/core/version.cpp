/*
 * Holds the build's KOP_VERSION in one string, created on first use.
 */
#include "core/version.h"

namespace kop {
const std::string& appVersion() {
  static const std::string version = KOP_VERSION;
  return version;
}
}  // namespace kop
