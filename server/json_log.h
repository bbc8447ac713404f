#pragma once
// Structured logs: one JSON object a line ({"time", "level", "logger", "message"}), for log collectors.
namespace kop::server {

// Every logger made so far and later writes JSON lines.
void useJsonLogs();

}  // namespace kop::server
