#pragma once
// The graphical client as the kopratu executable starts it: its command-line options,
// whether a display is there, and the run itself (interactive, or driven by automation
// scripts with the first client on screen and able to take screenshots).
#include <ostream>
#include <string>

namespace CLI {
class App;
}
namespace kop::client {
struct HeadlessOptions;
}

namespace kop::gfx {

struct GraphicsOptions {
  bool fullscreen = false;
  std::string size = "1280x720";
  float safeInset = 0;  // pixels kept free for the controls on every side
  bool noSound = false;
  bool touchControls = false;  // the on-screen stick from the start
};

void addGraphicsOptions(CLI::App& app, GraphicsOptions& options);

// A graphical front end is built in and a display can be opened.
bool graphicsAvailable();

// XDG state folder of the client's logs: $XDG_STATE_HOME/kopratu, else ~/.local/state/kopratu.
std::string defaultLogDir();

// Runs the graphical client. Without scripts: one client in a window until it is closed.
// With scripts: like the headless runner, the first client on screen (its `screenshot`
// command saves the window), the others headless. Returns the process exit code.
int runGraphical(const client::HeadlessOptions& options, const GraphicsOptions& graphics, std::ostream& out,
                 std::ostream& err);

}  // namespace kop::gfx
