#pragma once
// In-memory operating-system services for headless clients and tests: the clipboard is a string,
// opened pages and vibrations are recorded so a test or a snapshot can read them.
#include <string>
#include <vector>

#include "platform/os.h"

namespace kop::client {

class HeadlessOs : public platform::OsServices {
 public:
  std::string text() const override { return clipboard_; }
  void setText(const std::string& text) override { clipboard_ = text; }
  bool openUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return !url.empty();
  }
  void vibrate(int milliseconds) override { vibrations.push_back(milliseconds); }

  std::vector<std::string> openedUrls;
  std::vector<int> vibrations;

 private:
  std::string clipboard_;
};

}  // namespace kop::client
