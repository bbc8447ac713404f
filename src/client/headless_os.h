#pragma once
// Operating-system services of a headless client: the clipboard is a string; there is no browser to
// open a page in and no device to vibrate, so those do nothing and keep nothing.
#include <string>

#include "platform/os.h"

namespace kop::client {

class HeadlessOs final : public platform::OsServices {
 public:
  std::string text() const override { return clipboard_; }
  void setText(const std::string& text) override { clipboard_ = text; }
  // Nothing shows the page; the caller learns it was handed over when there was one to hand.
  bool openUrl(const std::string& url) override { return !url.empty(); }
  void vibrate(int) override {}

 private:
  std::string clipboard_;
};

}  // namespace kop::client
