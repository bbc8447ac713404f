#pragma once
// GameData: the remote game configuration (seasonal switches, golden-box allowance, maintenance notice,
// the published version). Members that are absent read as "" or false; a body that is not such an object,
// or a member of another type, is malformed and changes nothing.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kop::account {

struct GameData {
  std::string Maintenance;
  std::string MaintenanceMessage;
  std::string MaintenanceForceClose;
  std::string Description;
  std::string ForceUpdate;
  std::string Version;
  std::string UrlPlaystore;
  std::string UrlAppstore;
  std::string UrlItchio;
  std::string UrlGamejolt;
  std::string TempDisableBuyGold;
  std::string CanSpawnGoldenBox;
  bool HolloweenEvent = false;
  bool CristmasEvent = false;
};

struct GameDataParse {
  std::optional<GameData> data;
  std::string error;  // set when data is empty
};

GameDataParse parseGameData(const std::string& body);
void describeGameData(const GameData& data, nlohmann::json& out);

}  // namespace kop::account
