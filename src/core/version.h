#pragma once
#include <string>

namespace kop {
// The application version; rooms created by a client with another version show as "VERMISMATCH".
const std::string& appVersion();
}  // namespace kop
