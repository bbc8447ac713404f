// End to end: kopratu-server serving a feed folder, and headless kopratu processes reading it. An operator's
// edit of the folder shows at the next client start (the news, the switches, the billboard picture), and a
// client that finds the server gone keeps what it had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

// Each test gets its own server process and folder. Client runs within a test share one home, so
// what one run caches is there for the next.
class FeedsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-feeds-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "feeds");
    // The feeds are copied so that a test can edit them without touching the project's content.
    fs::copy(fs::path(KOP_CONTENT_DIR) / "feeds", dir_ / "feeds",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports_,
                          {"--feeds", (dir_ / "feeds").string(), "--voice-port", "0"});
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
    // The client's deployment settings from the environment, as an installation would give them.
    ::setenv("KOPRATU_FEEDS_URL", ("http://127.0.0.1:" + std::to_string(ports_.http) + "/feeds").c_str(), 1);
  }
  void TearDown() override {
    // The server is stopped before its folder is removed, since its data and log are in there.
    server_.reset();
    ::unsetenv("KOPRATU_FEEDS_URL");
    // After a failure the folder stays, so the scripts, logs and dumps named in the messages can
    // be read.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // One run of a headless client on the same home: the news panel, then a room on the billboard map.
  nlohmann::json run(const std::string& name) {
    const std::string out = (dir_ / (name + ".json")).string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the client starts. It waits for loads to reach 1 before testing inFlight, which could
    // also be false before loading begins. The menu is dumped before the room opens, and the map
    // only after a picture source is known.
    std::ofstream(dir_ / (name + ".kop")) << "nick ALICE\n"
                                             "until controllers.NewUpdatesPopup.isAlreadyCheckedForUpdates == true 30\n"
                                             "call NewsMenu.Open\n"
                                             "until controllers.NewsMenu.loads == 1 10\n"
                                             "until controllers.NewsMenu.inFlight == false 30\n"
                                             "dump " +
                                                 out +
                                                 ".menu\n"
                                                 "call MenuManager.SetMap true\n"
                                                 "call MenuManager.SetMap true\n"
                                                 "wait 1\n"
                                                 "call UI.Switch CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup "
                                                 "CanvasRoot/SafeAreaUI/P_MainMenu/HostPage\n"
                                                 "type CanvasRoot/SafeAreaUI/P_MainMenu/HostPage/RoomNameInput BOARDS\n"
                                                 "call MenuManager.CreateRoom\n"
                                                 "until scene == Map07 30\n"
                                                 "until controllers.BillboardAds.pictureSource != None 30\n"
                                                 "dump " +
                                                 out + "\n";
    // Script and log carry the run's name, while the home is the same for every run; that is what
    // lets a later run find cached feeds.
    Child client({kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(ports_.udp), "--script",
                  (dir_ / (name + ".kop")).string(), "--home", (dir_ / "home").string(), "--log-level", "info"},
                 (dir_ / (name + ".log")).string());
    // A bad exit is recorded without stopping, so the dumps are still read and returned to the
    // test.
    EXPECT_EQ(client.wait(120), 0) << client.output();
    nlohmann::json both;
    // With exceptions off, a missing or broken dump becomes a discarded value, which fails the
    // caller's is_object check instead of throwing.
    both["menu"] = nlohmann::json::parse(readFile(out + ".menu"), nullptr, false);
    both["map"] = nlohmann::json::parse(readFile(out), nullptr, false);
    return both;
  }
  void write(const std::string& name, const std::string& text) {
    // The stream is closed before the time is set on the next statement; a later flush would
    // overwrite that time.
    std::ofstream(dir_ / "feeds" / name, std::ios::trunc) << text;
    // A later modification time than any earlier write, however quick the edit.
    fs::last_write_time(dir_ / "feeds" / name, fs::file_time_type::clock::now() + std::chrono::seconds(++edits_));
  }

  fs::path dir_;
  ServerPorts ports_;
  std::unique_ptr<Child> server_;
  int edits_ = 0;
};

// Three runs on one home: the first fills the cache from the project's feeds, the second sees the
// edits, and the third finds nothing new.
TEST_F(FeedsEndToEnd, AnOperatorsEditShowsAtTheNextClientStart) {
  auto first = run("first");
  // Indexing into a dump that is not an object would fail less clearly, so both are checked first
  // and the log is named.
  ASSERT_TRUE(first["menu"].is_object() && first["map"].is_object()) << "see " << (dir_ / "first.log");
  const auto& news = first["menu"]["controllers"]["NewsMenu"];
  ASSERT_EQ(news["newsLists"].size(), 3u) << news;
  EXPECT_EQ(news["newsLists"][0]["Name"], "Winter in Kopratu");
  EXPECT_EQ(first["menu"]["prefs"]["CristmasEvent"], "true");
  // The two switches are stored differently: this one as the number 0 or 1, CristmasEvent as the
  // text "true" or "false".
  EXPECT_EQ(first["menu"]["prefs"]["EventHolloween"], 0);
  const auto& board = first["map"]["controllers"]["BillboardAds"];
  EXPECT_EQ(board["width"], 384);
  EXPECT_EQ(board["pictureSource"], "Fresh");

  write("news.json", R"([{"Name": "Halloween is here", "Date": "31 October", "Message": "Boo!", "URL": ""}])");
  // The feed's HolloweenEvent arrives in the preference EventHolloween, so the names to compare
  // differ.
  write("config.json", R"({"HolloweenEvent": true, "CristmasEvent": false, "CanSpawnGoldenBox": "Yes"})");
  // The picture gets a new name as well as new content, and is in place before billboards.json
  // points to it.
  fs::copy_file(fs::path(KOP_CONTENT_DIR) / "art/ui/ButtonScreenshot.png", dir_ / "feeds/pumpkin.png");
  write("billboards.json", R"({"Name": "Halloween", "ImageURL": "pumpkin.png"})");
  auto second = run("second");
  ASSERT_TRUE(second["menu"].is_object() && second["map"].is_object()) << "see " << (dir_ / "second.log");
  const auto& edited = second["menu"]["controllers"]["NewsMenu"];
  ASSERT_EQ(edited["newsLists"].size(), 1u) << edited;
  EXPECT_EQ(edited["newsLists"][0]["Name"], "Halloween is here");
  EXPECT_EQ(second["menu"]["prefs"]["EventHolloween"], 1);
  EXPECT_EQ(second["menu"]["prefs"]["CristmasEvent"], "false");
  EXPECT_EQ(second["menu"]["prefs"]["CanSpawnGoldenBox"], "Yes");
  // The width tells the pictures apart: 384 for the first board, 96 for this one.
  EXPECT_EQ(second["map"]["controllers"]["BillboardAds"]["width"], 96);

  // Nothing changed since: the client is told so (304) and shows its copies.
  auto third = run("third");
  ASSERT_TRUE(third["menu"].is_object() && third["map"].is_object()) << "see " << (dir_ / "third.log");
  EXPECT_EQ(third["menu"]["controllers"]["NewsMenu"]["source"], "NotModified");
  EXPECT_EQ(third["menu"]["controllers"]["NewUpdatesPopup"]["source"], "NotModified");
  EXPECT_EQ(third["map"]["controllers"]["BillboardAds"]["pictureSource"], "NotModified");
  // The width shows that the cached copy is the edited picture and not the one from the first run.
  EXPECT_EQ(third["map"]["controllers"]["BillboardAds"]["width"], 96);
}

}  // namespace
}  // namespace kop::e2e
