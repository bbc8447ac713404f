#pragma once
// Operating-system services that keep the clipboard in a string and record every page opened and
// every vibration, so tests can see what the game asked of the system.
#include <string>
#include <vector>

#include "platform/os.h"

namespace kop::test {

class RecordingOs final : public platform::OsServices {
 public:
  std::string text() const override { return clipboard_; }
  void setText(const std::string& text) override { clipboard_ = text; }
  bool openUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return !url.empty();
  }
  void vibrate(int milliseconds) override { vibrations.push_back(milliseconds); }
  void quit() override { ++quits; }

  std::vector<std::string> openedUrls;
  std::vector<int> vibrations;
  int quits = 0;

 private:
  std::string clipboard_;
};

}  // namespace kop::test
