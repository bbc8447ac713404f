#pragma once
// The room's lines on the lobby screen: the host line, the room code (hidden behind "-----" until shown,
// with its copy button), the room's display name and the network label.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kop::match {

class MatchScene;

// The network label: the ping in ms coloured green (up to 110), yellow (to 200) or red.
std::string pingLabel(int ms);

class RoomInfo {
 public:
  explicit RoomInfo(const MatchScene& scene) : scene_(scene) {}

  // Reads the room just entered; the code starts hidden.
  void enter();
  void setHostLine(const std::string& masterName);
  void showCurrentHost();
  void toggleCode();
  void copyCode();
  void showPing();

  const std::string& code() const { return code_; }
  bool isPrivate() const { return private_; }
  void describe(nlohmann::json& out) const;

 private:
  const MatchScene& scene_;
  std::string code_;
  bool hidden_ = false;
  bool private_ = false;
};

}  // namespace kop::match
