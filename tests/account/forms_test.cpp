// The birth-date and gender form with its three pickers, and the display-name filter on the main menu's name
// field, on clients of the in-memory cloud.
#include "account/bad_word_filter.h"
#include "account/birth_date_form.h"
#include "account/menu_paths.h"
#include "account_fixture.h"
#include "economy/catalogs/catalogs.h"
#include "engine/game_object.h"
#include "ui/preference_keys.h"

namespace kop::account::test {
namespace {

// Each test starts clients through start(), drives them by named operations and reads the outcome
// from the UI nodes and preferences. Starting a stopped name again reuses its home folder, so
// preferences written in the first run are there in the second.
class FormsTest : public ::testing::Test {
 protected:
  // Takes one frame more than add(), which has already run the first one after the client's start.
  Client& start(const std::string& name, const std::function<void(client::ClientContext&)>& prepare = {}) {
    AccountSettings s;
    s.reservedDisplayName = "KOPRATU";
    s.reservedNameAccount = "owner@kopratu.test";
    auto& c = harness.add(name, harness.fake(backend, s), prepare);
    harness.frame();  // the pickers fill themselves when they start
    return c;
  }
  static engine::UiNode& picker(Client& c, const char* path) {
    auto* n = c.ui(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  // Turns the picker's selected index into its text. at() throws on an index outside the list, so
  // an unfilled picker fails the test instead of reading stray memory.
  static std::string shownOption(Client& c, const char* path) {
    auto& n = picker(c, path);
    return n.options.at(static_cast<std::size_t>(n.selected()));
  }
  // A text the picker lacks gives the length of the list, for example 12 for the months, which is
  // no valid option index.
  static int indexOf(Client& c, const char* path, const std::string& text) {
    const auto& o = picker(c, path).options;
    return static_cast<int>(std::find(o.begin(), o.end(), text) - o.begin());
  }

  // Declared before the harness so that it is destroyed after it: the clients' services are built
  // on this object.
  FakeCloudBackend backend;
  AccountHarness harness{"forms"};
};

TEST_F(FormsTest, BirthDateFormIsAskedOnceAndStoresTheShownTexts) {
  auto& c = start("dob");
  ASSERT_TRUE(c.shown(paths::kBirthDateForm));
  EXPECT_EQ(picker(c, kMonthPicker).options.size(), 12u);
  EXPECT_EQ(shownOption(c, kMonthPicker), "January");
  EXPECT_EQ(picker(c, kDayPicker).options.size(), 31u);

  // Select takes an option index written as text. The month goes first because changing it can put
  // the day picker back on its first option.
  c.op("DropDownMonth.Select", {std::to_string(indexOf(c, kMonthPicker, "March"))});
  c.op("DropDownDay.Select", {std::to_string(indexOf(c, kDayPicker, "7"))});
  c.op("DropDownYearAdd.Select", {std::to_string(indexOf(c, kYearPicker, "1998"))});
  c.op("DOB.SubmitData");
  // The stored value is made of the shown texts in the order day, month, year, not of the picker
  // indexes.
  EXPECT_EQ(c.pref("Birthday"), "7 March 1998");
  // No gender button touched: the key exists, empty.
  EXPECT_TRUE(c.world().prefs().hasKey("Gender"));
  EXPECT_EQ(c.pref("Gender"), "");
  EXPECT_FALSE(c.shown(paths::kBirthDateForm));
  harness.stop("dob");

  auto& again = start("dob");
  EXPECT_FALSE(again.shown(paths::kBirthDateForm));
  EXPECT_TRUE(again.shown(paths::kLoginGO));
  harness.stop("dob");

  // The callback runs before the client starts, so the form's check already finds the key gone.
  auto& cleared = start("dob", [](client::ClientContext& ctx) { ctx.world().prefs().deleteKey("Birthday"); });
  EXPECT_TRUE(cleared.shown(paths::kBirthDateForm));
}

TEST_F(FormsTest, PickersFollowTheMonthAndTheYearsRunFromNowTo1950) {
  auto& c = start("pick");
  // Picks a day that February lacks: an index kept from the longer list would point past the end
  // of the shorter one.
  c.op("DropDownDay.Select", {std::to_string(indexOf(c, kDayPicker, "31"))});
  ASSERT_EQ(shownOption(c, kDayPicker), "31");
  c.op("DropDownMonth.Select", {std::to_string(indexOf(c, kMonthPicker, "February"))});
  // The expected days come from the catalog itself, so the test fixes only that February is
  // shorter than 31 days.
  const auto& feb = c.ctx->catalogs().dayMonth.daysOf("February");
  EXPECT_EQ(picker(c, kDayPicker).options, feb);
  EXPECT_LT(feb.size(), 31u);
  EXPECT_EQ(picker(c, kDayPicker).selected(), 0);

  auto* years = c.world().find("DOB")->getComponent<DropDownYearAdd>();
  ASSERT_NE(years, nullptr);
  // Fixes the year and runs start() again to refill the list. 2030 down to 1950, both included, is
  // 2030 - 1950 + 1 = 81 entries; the exact size also shows that the earlier list was replaced,
  // not added to.
  years->currentYear = [] { return 2030; };
  years->start();
  const auto& options = picker(c, kYearPicker).options;
  ASSERT_EQ(options.size(), 81u);
  EXPECT_EQ(options.front(), "2030");
  EXPECT_EQ(options.back(), "1950");
}

TEST_F(FormsTest, GenderButtonsMarkTheChoiceAndStoreIt) {
  auto& c = start("gender");
  const engine::Color yellow{1.0f, 0.92f, 0.016f, 1.0f};
  // The click alone writes the preference, before anything is submitted; submitting later must
  // keep that value.
  c.op("DOB.MaleClick");
  EXPECT_EQ(c.pref("Gender"), "Male");
  EXPECT_EQ(c.ui(kMaleButton)->color, yellow);
  EXPECT_EQ(c.ui(kFemaleButton)->color, engine::Color::white());
  c.op("DOB.FemaleClick");
  EXPECT_EQ(c.pref("Gender"), "Female");
  EXPECT_EQ(c.ui(kFemaleButton)->color, yellow);
  EXPECT_EQ(c.ui(kMaleButton)->color, engine::Color::white());
  c.op("DOB.SubmitData");
  EXPECT_EQ(c.pref("Gender"), "Female");
}

TEST_F(FormsTest, NameFilterGuardsTheReservedNameAndRemovesOneForbiddenWordPerEdit) {
  auto& c = start("names");
  auto* filter = c.world().find("LoginManager")->getComponent<BadWordFilter>();
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(filter->badWords.empty()) << "the word file of content/names is read";
  // A word list of its own keeps the cases below independent of the content file.
  filter->badWords = {"", "Ugly", "bad"};
  auto* field = c.ui(paths::kNameInput);
  ASSERT_NE(field, nullptr);
  // The notice history grows over all cases on this one client, so each case compares the count
  // before and after its edit.
  const auto noticesNow = [&] { return c.notices().size(); };

  struct Case {
    const char* name;
    std::string email;  // the signed-in account
    std::string typed;
    std::string left;
    std::optional<ui::TextKey> notice;  // none: no notice
  };
  // The typed text is matched in lower case, the listed words as they stand, so "Ugly" can't
  // match. In "xBadBady" the first "bad" goes and the rest is left in capitals: "XBADY". Text
  // without a match keeps its case.
  const Case cases[] = {
      {"reserved name, another account", "someone@x.io", "KOPRATU", "", ui::TextKeys::kNAMERESERVED},
      {"reserved name in any case, a guest", "", "koPRatu", "", ui::TextKeys::kNAMERESERVED},
      {"reserved name, its own account", "owner@kopratu.test", "Kopratu", "Kopratu", std::nullopt},
      {"one occurrence of one word per edit", "", "xBadBady", "XBADY", ui::TextKeys::kFORBIDDENNAME},
      {"a word with an upper-case letter never matches", "", "xUglyx", "xUglyx", std::nullopt},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Setting the e-mail directly stands in for a sign-in, as the filter compares it with the
    // reserved name's account.
    userData(*c.ctx).email = tc.email;
    const auto before = noticesNow();
    // The filter runs inside this call: the result is read on the next line with no frame between.
    field->setInputText(tc.typed);
    EXPECT_EQ(field->inputText(), tc.left);
    if (!tc.notice) {
      EXPECT_EQ(noticesNow(), before);
    } else {
      ASSERT_EQ(noticesNow(), before + 1);
      EXPECT_EQ(c.notices().back(), c.text(*tc.notice));
    }
  }
  // With no owner account set, nobody may take the name, a guest with its empty e-mail included.
  accountServices(*c.ctx).settings.reservedNameAccount = "";
  userData(*c.ctx).email = "";
  field->setInputText("Kopratu");
  EXPECT_EQ(field->inputText(), "");
  // The next edit removes the next occurrence.
  field->setInputText("XBADY");
  EXPECT_EQ(field->inputText(), "XY");
}

}  // namespace
}  // namespace kop::account::test
