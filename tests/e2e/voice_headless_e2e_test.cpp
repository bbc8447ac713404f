// Voice between two headless kopratu processes through kopratu-server's relay, driven by scripts alone:
// ANNA's microphone speaks a tone (`voice tone on`), BEN hears it, and BEN's mute of ANNA's lobby slot
// silences her for him.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

class HeadlessVoiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-headless-voice-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ServerPorts ports;
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports,
                          {"--voice-port", std::to_string(freePort(SOCK_DGRAM))});
    port_ = ports.udp;
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    clients_.clear();
    server_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }
  Child& client(const std::string& name, const std::string& text) {
    auto script = dir_ / (name + ".kop");
    std::ofstream(script) << text;
    clients_.push_back(std::make_unique<Child>(
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--script",
                                 script.string(), "--home", (dir_ / name).string(), "--log-level", "info"},
        (dir_ / (name + ".log")).string()));
    return *clients_.back();
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  nlohmann::json voiceIn(const std::string& file) { return nlohmann::json::parse(readFile(path(file)))["voice"]; }
  bool waitForFile(const std::string& file, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      if (fs::exists(path(file))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

TEST_F(HeadlessVoiceEndToEnd, AsToneReachesBAndBsMuteOfHerSlotSilencesIt) {
  // ANNA speaks from the moment her avatar is in the channel, and stays until the test ends.
  auto& anna = client("anna",
                      "nick ANNA\nroom create VOICEROOM 4\nspawn robber\n"
                      "call AvatarVoice.VoiceMuteSelfOff\nvoice tone on\n"
                      "until voice.channel == \"connected\" 20\ndump " +
                          path("anna_in.json") + "\nuntil voice.participants.length == 2 30\nwait 30\n");
  ASSERT_TRUE(waitForFile("anna_in.json", 40)) << anna.output();
  auto& ben = client("ben",
                     "nick BEN\nroom join VOICEROOM\nspawn police\ncall AvatarVoice.VoiceHearingOn\n"
                     "until voice.heard.ANNA.loudFrames > 25 20\ndump " +
                         path("ben_heard.json") + "\ncall GameManager.MuteSlot Robber 0\nwait 1\ndump " +
                         path("ben_muted.json") + "\nwait 1.5\ndump " + path("ben_later.json") + "\n");
  ASSERT_EQ(ben.wait(90), 0) << ben.output() << anna.output();

  const auto annaIn = voiceIn("anna_in.json");
  EXPECT_EQ(annaIn["tone"], true);
  EXPECT_FALSE(annaIn["inputMuted"].get<bool>());

  const auto heard = voiceIn("ben_heard.json");
  EXPECT_EQ(heard["channel"], "connected");
  EXPECT_GT(heard["heard"]["ANNA"]["loudFrames"].get<int>(), 25) << heard.dump(1);
  EXPECT_GT(heard["heard"]["ANNA"]["level"].get<double>(), 0.05) << "a tone, not silence";
  EXPECT_EQ(heard["framesSent"], 0) << "BEN's microphone stays muted";

  const auto muted = voiceIn("ben_muted.json"), later = voiceIn("ben_later.json");
  bool annaMuted = false;
  for (const auto& p : later["participants"])
    if (p["name"] == "ANNA") annaMuted = p["locallyMuted"].get<bool>();
  EXPECT_TRUE(annaMuted) << later.dump(1);
  // What was on its way when the mute came has played out within the second; after it, nothing of ANNA.
  EXPECT_EQ(later["heard"]["ANNA"]["frames"], muted["heard"]["ANNA"]["frames"]) << later.dump(1);
  EXPECT_EQ(later["hearing"], true) << "a mute of one, not hearing off";
}

}  // namespace
}  // namespace kop::e2e
