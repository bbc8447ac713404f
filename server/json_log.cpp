/*
 * Formats each log record as a single JSON object with a UTC time stamp in milliseconds, and
 * installs that formatter globally in spdlog.
 */
#include "json_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

namespace kop::server {
namespace {

class JsonFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    auto since = msg.time.time_since_epoch();
    // Splits the time into whole seconds for the calendar fields and a remainder: 12.045 s gives
    // 12 and 45, printed as ".045Z".
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    std::time_t t = seconds.count();
    std::tm utc{};
    // gmtime_r fills the local struct, whereas gmtime would share one static buffer between
    // logging threads.
    gmtime_r(&t, &utc);
    char stamp[40];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // Appends at offset n, over the terminator strftime wrote, and is bounded by the room left.
    std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(millis));
    nlohmann::json line = {{"time", stamp},
                           {"level", std::string(spdlog::level::to_string_view(msg.level).data(),
                                                 spdlog::level::to_string_view(msg.level).size())},
                           {"logger", std::string(msg.logger_name.data(), msg.logger_name.size())},
                           {"message", std::string(msg.payload.data(), msg.payload.size())}};
    // Replacement, not an exception, for text that is not UTF-8: a log line must never throw.
    auto text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    dest.append(text.data(), text.data() + text.size());
    dest.push_back('\n');
  }
  // spdlog clones a formatter so that sinks do not share one; this one has no state, so a fresh
  // instance is equivalent.
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<JsonFormatter>(); }
};

}  // namespace

void useJsonLogs() { spdlog::set_formatter(std::make_unique<JsonFormatter>()); }

}  // namespace kop::server
