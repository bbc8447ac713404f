#pragma once
// Small world-space UI parts drawn over an avatar: a text label (the name above the head, the quick-chat
// text) and a fill bar (the release bar). They hold data only; the renderer draws them and tests read them.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/color.h"
#include "engine/component.h"

namespace kop::avatar {

class WorldText : public engine::Component {
 public:
  explicit WorldText(std::string initial = {}) : text(std::move(initial)) {}
  std::string_view typeName() const override { return "WorldText"; }
  void describe(nlohmann::json& out) const override {
    out["text"] = text;
    out["color"] = {color.r, color.g, color.b, color.a};
  }

  std::string text;
  engine::Color color = engine::Color::white();
  float size = 0;     // text height in world units; 0: the labels' usual height
  bool stack = true;  // moved clear of other labels it overlaps (names); false keeps it where it is written
};

class WorldBar : public engine::Component {
 public:
  std::string_view typeName() const override { return "WorldBar"; }
  void describe(nlohmann::json& out) const override { out["fillAmount"] = fillAmount; }

  float fillAmount = 1;  // 0..1
};

}  // namespace kop::avatar
