// A script client and its connection: losing the room fails the script at once; a drop outside a room
// leaves the connection keeper time to come back, and only a command that needs the connection fails.
#include <gtest/gtest.h>

#include "client/compose/headless_client.h"
#include "cluster.h"

namespace kop::client {
namespace {

TEST(ScriptConnection, ADropFailsInARoomButOnlyTheNextRoomCommandOutsideOne) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;  // where and why the script fails
  };
  const Case cases[] = {
      {"in a room", "room create CUT1 4\nwait 60\n", "drop:2: disconnected: ClientTimeout"},
      {"on the master server", "wait 15\nroom create CUT2 4\n",
       "drop:2: timed out after 5 s: room create CUT2 (last disconnected: ClientTimeout)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Cluster cluster("script-drop");
    auto& ctx = cluster.add("ALICE");
    ScriptClientDef def;
    def.commandTimeout = 5;
    ScriptClient script(ctx, parseScript(c.text, "drop"), def);
    auto step = [&] {
      script.step();
      return script.failed() || script.done();
    };
    // Play one second (the room is up by then in the first case), then the server goes silent.
    cluster.until([&] { return step() || cluster.now() >= 1; }, 2);
    ASSERT_FALSE(script.failed()) << *script.error();
    ASSERT_NE(cluster.hub.peerOf(1), 0u);
    cluster.hub.setLinkCut(1, true);
    ASSERT_TRUE(cluster.until(step, 60));
    ASSERT_TRUE(script.failed());
    EXPECT_EQ(*script.error(), c.reason);
  }
}

}  // namespace
}  // namespace kop::client
