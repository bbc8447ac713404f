/*
 * Gets one parsed script ready per client, hands them all to a single HeadlessSession and returns
 * the result of its run.
 */
#include "client/compose/headless_runner.h"

#include <chrono>
#include <memory>
#include <thread>

#include "client/compose/headless_client.h"
#include "client/compose/headless_session.h"
#include "client/context.h"

namespace kop::client {

int runHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  if (options.scripts.empty()) {
    err << "no script given (--script FILE)\n";
    return 2;
  }
  int count = options.clients > 0 ? options.clients : static_cast<int>(options.scripts.size());
  // With three clients, one script serves all of them and three are matched by index, while two
  // are refused with exit code 2.
  if (options.scripts.size() > 1 && static_cast<int>(options.scripts.size()) != count) {
    err << "--clients " << count << " needs one script or " << count << " scripts, got " << options.scripts.size()
        << "\n";
    return 2;
  }
  // All the scripts are parsed before the session exists, so a bad line ends the run before any
  // client is built.
  std::vector<ParsedScript> scripts;
  for (int i = 0; i < count; ++i) {
    auto parsed = parseScriptFile(options.scripts[options.scripts.size() == 1 ? 0 : i]);
    if (parsed.error) {
      err << parsed.error->message() << "\n";
      return 1;
    }
    scripts.push_back(std::move(parsed));
  }

  HeadlessSession session(options, count);
  for (int i = 0; i < count; ++i) {
    ScriptClientDef def;
    def.commandTimeout = options.commandTimeout;
    def.clientIndex = i + 1;
    def.out = &out;
    def.voice = session.voice(i);
    session.addScript(i, std::move(scripts[i]), def);
  }
  return session.run(err);
}

}  // namespace kop::client
