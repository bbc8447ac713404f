// End to end: kopratu-server with its HTTP cloud services on free loopback ports, and one headless kopratu
// player who registers through the forms, confirms the mail, signs in, names themself and earns kesh, then
// starts the game again and is signed in automatically with the profile read back from the cloud.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../e2e/processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";
constexpr const char* kOperatorToken = "operator-token-of-the-account-e2e";
constexpr const char* kPassword = "ann-secret-77";
const std::string kSignIn = "CanvasRoot/SafeAreaUI/P_SignIn/";

class AccountEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saved credential goes to the private file even where a desktop keyring runs (set before any child).
    ::setenv("KOPRATU_CREDENTIALSTORE", "file", 1);
    dir_ = fs::temp_directory_path() / ("kop-account-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "cloud.json") << json{
        {"operatorToken", kOperatorToken},
        {"passwordHashStrength", "minimum"}}.dump();
    ServerPorts ports;
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports,
                          {"--cloud-config", (dir_ / "cloud.json").string()});
    udpPort_ = ports.udp;
    httpPort_ = ports.http;
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    server_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs one start of the player's game with `script` to its end; the snapshot it dumps at the end.
  json play(const std::string& name, const std::string& script) {
    const auto scriptFile = (dir_ / (name + ".kop")).string();
    const auto dumpFile = (dir_ / (name + ".json")).string();
    std::ofstream(scriptFile) << "until scene == MainMenu 30\n" << script << "dump " << dumpFile << "\n";
    Child game({kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(udpPort_), "--cloud",
                "http://127.0.0.1:" + std::to_string(httpPort_), "--script", scriptFile, "--home", home(),
                "--log-level", "info"},
               (dir_ / (name + ".log")).string());
    EXPECT_TRUE(game.started());
    const int code = game.wait(90);
    logs_ += game.output();
    EXPECT_EQ(code, 0) << game.output();
    if (code != 0 || !fs::exists(dumpFile)) return json::object();
    return json::parse(readFile(dumpFile));
  }
  std::string home() const { return (dir_ / "player").string(); }

  // Opens the link of the newest mail, as the player would in a browser.
  void openLatestMail() {
    httplib::Client http("127.0.0.1", httpPort_);
    http.set_connection_timeout(5);
    auto box = http.Get("/webshop/outbox?limit=1", {{"Authorization", std::string("Bearer ") + kOperatorToken}});
    ASSERT_TRUE(box && box->status == 200) << (box ? box->body : "no answer");
    const auto mails = json::parse(box->body)["mails"];
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["to"], "ann@example.com");
    const auto link = mails[0]["link"].get<std::string>();
    const auto opened = http.Get(link.substr(link.find('/', link.find("://") + 3)).c_str());
    ASSERT_TRUE(opened && opened->status == 200);
  }

  fs::path dir_;
  int httpPort_ = 0, udpPort_ = 0;
  std::unique_ptr<Child> server_;
  std::string logs_;
};

TEST_F(AccountEndToEnd, RegisterSignInEarnThenTheNextStartSignsInAndReadsTheProfileBack) {
  // First start: the birth-date form, then the registration form; the web shop sends a confirmation mail.
  auto first = play("register", "press " + kSignIn +
                                    "P_BirthDate/SubmitButton\n"
                                    "press " +
                                    kSignIn +
                                    "StartMenu/SignInButtons/ButtonEmail\n"
                                    "press " +
                                    kSignIn +
                                    "AuthorizationPage/ButtonToRegister\n"
                                    "type " +
                                    kSignIn +
                                    "RegistrationPage/UsernameInput ann_p\n"
                                    "type " +
                                    kSignIn +
                                    "RegistrationPage/EmailInputField Ann@Example.com\n"
                                    "type " +
                                    kSignIn + "RegistrationPage/PasswordInputField " + kPassword +
                                    "\n"
                                    "press " +
                                    kSignIn +
                                    "RegistrationPage/RegisterButton\n"
                                    "until controllers.Notifications.history.length >= 2 30\n");
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(first["controllers"]["Notifications"]["history"][1]["title"].get<std::string>().empty());
  EXPECT_FALSE(first["controllers"]["UserDataManager"]["userHasLogin"].get<bool>());
  ASSERT_NO_FATAL_FAILURE(openLatestMail());

  // Second start: the e-mail sign-in creates the cloud account; a name and 250 kesh go into the record.
  auto second = play("sign-in", "press " + kSignIn +
                                    "StartMenu/SignInButtons/ButtonEmail\n"
                                    "type " +
                                    kSignIn +
                                    "AuthorizationPage/UsernameInput ann_p\n"
                                    "type " +
                                    kSignIn + "AuthorizationPage/PasswordInputField " + kPassword +
                                    "\n"
                                    "press " +
                                    kSignIn +
                                    "AuthorizationPage/AuthorizationButton\n"
                                    "until controllers.UserDataManager.userHasLogin == true 30\n"
                                    "until controllers.UserDataManager.policeUnlockChars.length > 0 30\n"
                                    "call LoginManager.SetUsernameCloud ANN\n"
                                    "call LoginManager.AdjustCoin 250\n"
                                    "until controllers.UserDataManager.username == ANN 30\n"
                                    "until controllers.UserDataManager.cloudRequestsInFlight == 0 30\n");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second["prefs"]["hasLogin"], "true");
  EXPECT_EQ(second["prefs"]["platform"], "Email");
  EXPECT_EQ(second["prefs"]["email"], "ann@example.com");
  struct stat st {};
  ASSERT_EQ(::stat((fs::path(home()) / "credential").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Third start: nothing typed; the saved credential signs the player in and the record comes back.
  auto third = play("restart",
                    "until controllers.UserDataManager.userHasLogin == true 30\n"
                    "until controllers.UserDataManager.coin == 250 30\n");
  ASSERT_FALSE(third.empty());
  const auto& profile = third["controllers"]["UserDataManager"];
  EXPECT_EQ(profile["email"], "ann@example.com");
  EXPECT_EQ(profile["platform"], "Email");
  EXPECT_EQ(profile["username"], "ANN");
  EXPECT_EQ(profile["coin"], 250);
  EXPECT_EQ(profile["totalCollectedCoin"], 250);
  EXPECT_TRUE(profile["hasWebShopToken"].get<bool>());
  EXPECT_EQ(profile["userID"], third["prefs"]["userid"]);

  // The password never reached a log or the preferences.
  EXPECT_EQ(logs_.find(kPassword), std::string::npos);
  EXPECT_EQ(server_->output().find(kPassword), std::string::npos);
  EXPECT_EQ(readFile(home() + "/preferences.json").find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace kop::e2e
