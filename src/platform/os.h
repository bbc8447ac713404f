#pragma once
// Operating-system services the game uses: the clipboard, the system browser and device vibration.
// Each client context gets one implementation injected; the headless one lives in client/headless_os.h.
#include <string>

namespace kop::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string text() const = 0;
  virtual void setText(const std::string& text) = 0;
};

class SystemBrowser {
 public:
  virtual ~SystemBrowser() = default;
  // Asks the system to show `url`; false when it could not be handed over.
  virtual bool openUrl(const std::string& url) = 0;
};

class Vibration {
 public:
  virtual ~Vibration() = default;
  virtual void vibrate(int milliseconds) = 0;
};

// The three together, as one object is handed around, plus the application's own end: quit() asks the
// program to close cleanly (the desktop front end ends its loop; headless runs have nothing to close).
class OsServices : public Clipboard, public SystemBrowser, public Vibration {
 public:
  virtual void quit() {}
};

}  // namespace kop::platform
