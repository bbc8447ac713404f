#pragma once
#include <string>
#include <utility>

namespace kop::engine {

// Outcome of an engine call that can fail for reasons the caller should see (missing UI path, unknown
// operation, unreadable file). Errors carry a message meant for logs and test output.
struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;

  static Status success() { return {}; }
  static Status failure(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace kop::engine
