#pragma once
// The two match feeds: the connection feed (`ConnectionInfoList`: who enters, leaves or becomes host, 3 s a
// line) and the gameplay feed (`GameplayFeedList`: captures, releases, escapes, money-bag pickups, 5 s).
// A line fades in over 0.3 s, stays, fades out over 0.3 s once its time has passed and is removed 0.6 s
// after its fade-out began.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kop::engine {
class UiNode;
}

namespace kop::match {

class MatchScene;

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

class MatchFeeds {
 public:
  explicit MatchFeeds(const MatchScene& scene) : scene_(scene) {}

  void playerEntered(const std::string& name);
  void playerLeft(const std::string& name);
  void newHost(const std::string& name);
  void robberCaught(const std::string& policeName, const std::string& robberName);
  void robberReleased(const std::string& caughtRobberName, const std::string& robberName);
  void escapedByLockpick(const std::string& caughtRobberName);
  void moneybagTaken(const std::string& robberName);

  void update(float dt);
  void describe(nlohmann::json& out) const;

 private:
  void add(bool gameplay, const std::string& text);
  const MatchScene& scene_;
  std::vector<std::shared_ptr<FeedLine>> connection_, gameplay_;  // oldest first
  int serial_ = 0;
};

}  // namespace kop::match
