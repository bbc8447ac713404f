#pragma once
// One line of the connection feed (`ConnectionInfoList`, 3 s) or the gameplay feed (`GameplayFeedList`, 5 s):
// it fades in over 0.3 s, stays, fades out over 0.3 s once `duration` has passed and is removed 0.6 s after
// its fade-out began.
#include <memory>
#include <string>

namespace kop::engine {
class UiNode;
}

namespace kop::match {

struct FeedLine {
  std::string thisText;  // the label's rich text
  float alpha = 0;       // the line's group opacity
  float duration = 3;
  float age = 0;  // seconds since the line appeared
  std::weak_ptr<engine::UiNode> node;

  static constexpr float kFade = 0.3f;
  static constexpr float kRemoveAfterFadeOut = 0.6f;
  // Advances the line; false once it is to be removed.
  bool advance(float dt);
};

inline constexpr float kConnectionLineDuration = 3;
inline constexpr float kGameplayLineDuration = 5;

}  // namespace kop::match
