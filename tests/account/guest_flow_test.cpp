// A guest on a fresh device goes through the screens by their buttons, as a player taps them: the birth-date
// form, the guest button, the title screen's start button, the name form, and then the main menu. One
// player taps as soon as the screens are built (before they have started), the other a moment later.
#include <regex>

#include "account/birth_date_form.h"
#include "account/menu_paths.h"
#include "account_fixture.h"
#include "engine/ui_tree.h"

namespace kop::account::test {
namespace {

constexpr const char* kSubmit = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/SubmitButton";
constexpr const char* kNameButton = "CanvasRoot/SafeAreaUI/P_MainMenu/NameForm/NameButton";

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class GuestFlowTest : public ::testing::Test {
 protected:
  void press(Client& c, const char* path) {
    auto st = c.world().ui().press(path);
    ASSERT_TRUE(st.ok) << st.message;
  }
  bool shownNow(Client& c, const char* path) {
    return harness.until([&] { return c.shown(path); }, 5);
  }

  FakeCloudBackend backend;
  AccountHarness harness{"guestflow"};
};

TEST_F(GuestFlowTest, FreshDeviceReachesTheMainMenuThroughTheButtonsAndTheNextStartSignsInAtOnce) {
  struct Case {
    std::string name;
    bool tapsInFirstFrame;
  };
  for (const Case& k : {Case{"EARLY", true}, Case{"LATER", false}}) {
    SCOPED_TRACE(k.name);
    // add() returns once the menu scene is built; its components start in the frame after.
    auto& c = harness.add(k.name, harness.fake(backend));
    if (!k.tapsInFirstFrame) harness.run(0.5);

    ASSERT_TRUE(c.shown(paths::kBirthDateForm));
    press(c, kSubmit);
    // Whole date of the pickers' first options, never a half-empty one.
    EXPECT_TRUE(std::regex_match(c.pref("Birthday"), std::regex("1 January \\d{4}"))) << c.pref("Birthday");
    EXPECT_FALSE(c.shown(paths::kBirthDateForm));

    ASSERT_TRUE(c.shown(paths::kLoginGO));
    press(c, paths::kGuestButton);
    EXPECT_EQ(c.pref("platform"), "Guest");
    EXPECT_FALSE(c.shown(paths::kLoginGO));

    // The title screen follows; start opens the main menu, where a nameless guest is asked for a name.
    ASSERT_TRUE(shownNow(c, paths::kStartButton));
    EXPECT_TRUE(c.shown(paths::kStartMenu));
    press(c, paths::kStartButton);
    EXPECT_FALSE(c.shown(paths::kStartMenu));
    EXPECT_TRUE(c.shown(paths::kMainMenuGO));
    ASSERT_TRUE(c.shown(paths::kNameForm));
    ASSERT_TRUE(c.world().ui().type(paths::kNameInput, k.name).ok);
    ASSERT_TRUE(harness.until([&] { return c.ui(kNameButton)->interactable(); }, 2));
    press(c, kNameButton);
    EXPECT_FALSE(c.shown(paths::kNameForm));
    EXPECT_EQ(c.pref("Username"), k.name);
    EXPECT_EQ(c.ctx->nickname(), k.name);

    // Later frames (the screens starting among them) do not sign the guest in a second time.
    harness.run(2);
    EXPECT_EQ(occurrences(c.logText(), "Guest Login"), 1);
    EXPECT_TRUE(c.shown(paths::kMainMenuGO));
    EXPECT_FALSE(c.shown(paths::kNameForm));
  }

  // A restart of either device: no form, no buttons to tap, the stored name at once.
  for (const std::string name : {"EARLY", "LATER"}) {
    SCOPED_TRACE(name);
    harness.stop(name);
    auto& again = harness.add(name, harness.fake(backend));
    EXPECT_FALSE(again.shown(paths::kBirthDateForm));
    harness.frame();  // the sign-in screen starts
    EXPECT_TRUE(again.data().userHasLogin);
    EXPECT_EQ(again.ctx->nickname(), name);
    harness.run(1);
    EXPECT_EQ(occurrences(again.logText(), "Guest Login"), 1);
    EXPECT_FALSE(again.shown(paths::kNameForm));
    EXPECT_TRUE(again.shown(paths::kStartButton));
  }
}

}  // namespace
}  // namespace kop::account::test
