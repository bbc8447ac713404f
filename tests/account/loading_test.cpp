// The loading overlay after the start button (voice sign-in retries, the time-out that signs out), and the
// saved-credential storage of a client home.
#include <sys/stat.h>

#include <fstream>

#include "account/credential_store.h"
#include "account/loading_manager.h"
#include "account/menu_paths.h"
#include "account_fixture.h"
#include "net/connection_manager.h"

namespace kop::account::test {
namespace {

// A voice service that signs in only when told to.
class HeldVoice final : public platform::VoiceChat {
 public:
  // login() returns nothing, so this is where a caller learns whether a try succeeded.
  bool isLoggedIn() const override { return loggedIn; }
  // Counts failed tries too. Setting `answers` signs nobody in by itself; it takes the next call
  // to login().
  void login(const std::string& nickname) override {
    ++logins;
    lastName = nickname;
    if (answers) loggedIn = true;
  }
  void leaveChannel() override {}
  void muteParticipant(const std::string&) override {}
  void unmuteParticipant(const std::string&) override {}

  bool answers = false;
  bool loggedIn = false;
  int logins = 0;
  std::string lastName;
};

// Moves on by one character after a hit, so overlapping matches count: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LoadingTest : public ::testing::Test {
 protected:
  // A guest named GUS who has pressed start, with the held voice service. `remembered`: signed in by the
  // screen at start, from the preferences of an earlier run; otherwise by the guest button.
  Client& startedGuest(bool remembered = false) {
    // The voice service and the preferences must be in place before the client starts, because a
    // remembered guest is signed in by the starting screen without any further operation.
    auto& c = harness.add("load", harness.fake(backend), [this, remembered](client::ClientContext& ctx) {
      ctx.controllers().registerInstance<platform::VoiceChat>(&voice);
      auto& prefs = ctx.world().prefs();
      prefs.setString("Username", "GUS");
      if (remembered) {
        // These two keys together make the screen sign the guest in by itself; the flag is the
        // text "true", not a boolean.
        prefs.setString("hasLogin", "true");
        prefs.setString("platform", "Guest");
      }
    });
    harness.frame();  // the sign-in screen starts
    // Only for a guest who is not remembered; the other one is signed in by now, and start is
    // pressed on a signed-in client in both cases.
    if (!remembered) c.op("LoginManager.GuestLogin");
    c.op("LoginAccount.StartClicked");
    return c;
  }
  void TearDown() override { harness.clients.clear(); }

  HeldVoice voice;  // outlives the clients
  FakeCloudBackend backend;
  AccountHarness harness{"loading"};
};

TEST_F(LoadingTest, WithoutAVoiceSignInTheOverlayRetriesEveryFiveSecondsAndSignsOutOnceAfterFifteen) {
  auto& c = startedGuest(true);
  // Taken as a baseline so that the counts below cover the overlay's tries alone.
  const int atSignIn = voice.logins;  // the guest sign-in itself asks once
  EXPECT_FALSE(c.ui(paths::kGuestButton)->interactable()) << "buttons stay unusable during a remembered sign-in";
  harness.frame();
  EXPECT_TRUE(c.shown(paths::kLoadingGO));
  EXPECT_TRUE(c.logged("loading 1st"));
  EXPECT_EQ(voice.logins, atSignIn + 1);

  // The first try came in the frame above, so the second is due about 5 s later. The checks at
  // roughly 4.8 s and 5.2 s lie on either side of it.
  harness.run(4.8);
  EXPECT_EQ(voice.logins, atSignIn + 1) << "no second try within 5 s";
  harness.run(0.4);
  EXPECT_EQ(voice.logins, atSignIn + 2);
  EXPECT_TRUE(c.data().userHasLogin);

  // Brings the total to about 15.2 s, just past the time-out.
  harness.run(10.0);
  EXPECT_FALSE(c.data().userHasLogin);
  // With the flag no longer "true", the next start does not sign the guest in by itself.
  EXPECT_EQ(c.pref("hasLogin"), "false");
  EXPECT_TRUE(c.shown(paths::kLoginGO));
  for (const char* button : paths::kPlatformButtons) EXPECT_TRUE(c.ui(button)->interactable()) << button;
  // Tries fall at about 0, 5 and 10 s; a fourth at 15 s may or may not come before the time-out,
  // hence the range of 3 to 4.
  const int tries = voice.logins - atSignIn;
  EXPECT_GE(tries, 3);
  EXPECT_LE(tries, 4);

  // Signed out once: the following frames leave it at that.
  harness.run(20.0);
  // The 20 s above are longer than a whole time-out, so a timer that was still running would have
  // logged a second sign-out and made more voice tries.
  EXPECT_EQ(occurrences(c.logText(), "Successfully logout, Open login"), 1);
  EXPECT_EQ(voice.logins - atSignIn, tries);
  EXPECT_FALSE(c.shown(paths::kLoadingGO));
}

TEST_F(LoadingTest, TheOverlayGoesOnceTheLobbyIsJoinedAndTheVoiceIsIn) {
  auto& c = startedGuest();
  // The test sets this object's lobby flag by hand instead of joining a lobby.
  auto* keeper = c.ctx->controllers().get<net::ConnectionManager>();
  ASSERT_NE(keeper, nullptr);
  harness.frame();
  ASSERT_TRUE(c.shown(paths::kLoadingGO));
  voice.answers = true;
  // Longer than the 5 s between tries, yet well short of the 15 s time-out.
  harness.run(6.0);  // the next retry signs in
  keeper->hasJoinLobby = true;
  harness.run(0.1);
  EXPECT_FALSE(c.shown(paths::kLoadingGO));
  // Runs past the 15 s limit to show that the time-out no longer applies once the overlay has
  // closed.
  harness.run(20.0);
  EXPECT_TRUE(c.data().userHasLogin);
  EXPECT_EQ(voice.lastName, "GUS");
}

TEST_F(LoadingTest, TheStartFlagLastsUntilTheApplicationQuits) {
  auto& c = startedGuest();
  EXPECT_TRUE(c.data().startAlreadyClicked);
  // Shares ownership of the log sink: stop() destroys the client, and the line looked for is
  // written while it shuts down.
  auto logs = c.logs;
  harness.stop("load");
  int quits = 0;
  for (const auto& line : logs->last_formatted()) quits += line.find("Start Click False") != std::string::npos;
  EXPECT_EQ(quits, 1);
}

// --- saved credential --------------------------------------------------------------------------------------

TEST(CredentialStoreTest, TheFileIsPrivateReplacedWholeAndIgnoredOnceOthersMayReadIt) {
  // The folder does not exist yet, so the first load finds nothing and the first save has to
  // create what it needs.
  const auto home = freshFolder("credential");
  auto store = makeCredentialStore(home, CredentialBackend::File);
  ASSERT_EQ(store->kind(), "file");
  EXPECT_FALSE(store->load().has_value());

  // The longer secret is saved first on purpose: writing "second" over it in place would leave the
  // tail of the old text behind.
  ASSERT_TRUE(store->save("first-secret-long"));
  ASSERT_TRUE(store->save("second"));
  EXPECT_EQ(store->load(), "second");
  struct stat st {};
  ASSERT_EQ(::stat((home / "credential").c_str(), &st), 0);
  // The mask drops the file-type bits; 0600 means that only the owner may read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(home / "credential.tmp"));

  // A second store on the same home (the next start) reads it back.
  EXPECT_EQ(makeFileCredentialStore(home)->load(), "second");

  ::chmod((home / "credential").c_str(), 0644);
  // The content is unchanged, but mode 0644 lets group and others read it, so the store acts as if
  // nothing were saved.
  EXPECT_FALSE(store->load().has_value());

  EXPECT_TRUE(store->erase());
  EXPECT_FALSE(std::filesystem::exists(home / "credential"));
  EXPECT_TRUE(store->erase()) << "erasing nothing is no failure";
  std::filesystem::remove_all(home);
}

TEST(CredentialStoreTest, TheKeyringTakesOverASecretLeftInTheFileAndSignOutClearsBoth) {
  auto keyring = account::makeRunCredentialStore();
  auto file = account::makeRunCredentialStore();
  // Plain pointers to look into each store after its ownership has moved into the combined one;
  // they are valid only as long as `store` lives.
  auto* keyringView = keyring.get();
  auto* fileView = file.get();
  file->save("saved-while-no-keyring");
  auto store = keyringOverFile(std::move(keyring), std::move(file));
  // The keyring is empty, so the secret is taken from the file, and this one load also moves it:
  // it is then in the keyring and gone from the file.
  EXPECT_EQ(store->load(), "saved-while-no-keyring");
  EXPECT_EQ(keyringView->load(), "saved-while-no-keyring");
  EXPECT_FALSE(fileView->load().has_value());

  fileView->save("stale");
  ASSERT_TRUE(store->save("fresh"));
  EXPECT_EQ(store->load(), "fresh");
  EXPECT_FALSE(fileView->load().has_value());

  // If erase() left this copy, the next load would fall back to the file and bring a credential
  // back after sign-out.
  fileView->save("stale");
  EXPECT_TRUE(store->erase());
  EXPECT_FALSE(keyringView->load().has_value());
  EXPECT_FALSE(fileView->load().has_value());
}

TEST(CredentialStoreTest, WithoutASecretServiceTheChoiceFallsBackToTheFile) {
  // Runs only where no session bus address is set, since the results below depend on the keyring
  // being out of reach.
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && *bus)
    GTEST_SKIP() << "a session bus is present; the keyring may answer";
  const auto home = freshFolder("credential-auto");
  EXPECT_EQ(makeKeyringCredentialStore(home), nullptr);
  EXPECT_EQ(makeCredentialStore(home, CredentialBackend::Auto)->kind(), "file");
  // Even an explicit choice of the keyring ends at the file store instead of failing.
  EXPECT_EQ(makeCredentialStore(home, CredentialBackend::Keyring)->kind(), "file");
  EXPECT_EQ(parseCredentialBackend("keyring"), CredentialBackend::Keyring);
  EXPECT_EQ(parseCredentialBackend("file"), CredentialBackend::File);
  // An unknown name is no error; it is read as Auto.
  EXPECT_EQ(parseCredentialBackend("bogus"), CredentialBackend::Auto);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kop::account::test
