/*
 * Fills three pickers from a day-and-month catalog and the device clock, and stores the chosen
 * texts as preferences. setUpBirthDateForm merges the layout first, because the components find
 * their nodes by path when they wake, and then puts them all on one object. A month change runs
 * through DropDownMonth's listener into DropDownDay::RefreshDropdown, which replaces the list of
 * days. DOB decides whether the form is seen, and on submission reads the pickers from the screen
 * rather than from the other components.
 */
#include "account/birth_date_form.h"

#include <chrono>
#include <ctime>

#include <spdlog/spdlog.h>

#include "account/account_operations.h"
#include "account/menu_paths.h"
#include "account/ui_access.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "ui/preference_keys.h"

namespace kop::account {
namespace {

const engine::Color kYellow{1.0f, 0.92f, 0.016f, 1.0f};

// A missing node, an empty list and an index outside the list all give empty text, so the result
// can go straight into daysOf or the stored birthday without a check.
std::string selectedText(engine::World& world, const char* path) {
  auto* n = uiaccess::node(world, path);
  if (!n || n->options.empty()) return {};
  const int i = n->selected();
  return i >= 0 && i < static_cast<int>(n->options.size()) ? n->options[i] : std::string();
}

// Registers a zero-based choice for scripts. The lambda keeps `path` as a bare pointer, so the
// text must outlive the operation; the callers pass the header's constants.
void addSelectOp(engine::Component& c, engine::OperationName name, const char* path) {
  c.world().ops().addTyped<int>(
      name,
      [&c, path](int index) -> engine::Status {
        auto* n = uiaccess::node(c.world(), path);
        if (!n) return engine::Status::failure("no picker at " + std::string(path));
        if (index < 0 || index >= static_cast<int>(n->options.size()))
          return engine::Status::failure("no option " + std::to_string(index));
        n->setSelected(index);
        return engine::Status::success();
      },
      c.handle());
}

}  // namespace

int localYear() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 125 means 2025.
  return local.tm_year + 1900;
}

DropDownMonth::DropDownMonth(client::ClientContext& ctx, economy::SO_DayMonth files)
    : filesSO(std::move(files)), ctx_(ctx) {}

void DropDownMonth::awake() {
  auto* picker = uiaccess::node(world(), kMonthPicker);
  // The list is filled before the picker is checked, so it is available even when the screen has
  // no month picker.
  lists = filesSO.monthNames();
  if (!picker) return;
  picker->options = lists;
  picker->setSelectedWithoutNotify(0);
  picker->onValueChanged.add(
      [this](engine::UiNode& n) {
        // dayDD is null until setUpBirthDateForm links the two components, and a month change
        // before that refreshes no days.
        if (dayDD && n.selected() >= 0 && n.selected() < static_cast<int>(n.options.size()))
          dayDD->RefreshDropdown(n.options[n.selected()]);
      },
      handle());
  addSelectOp(*this, ops::kDropDownMonthSelect, kMonthPicker);
  (void)ctx_;
}

DropDownDay::DropDownDay(client::ClientContext& ctx, economy::SO_DayMonth files)
    : filesSO(std::move(files)), ctx_(ctx) {}

// The form can be submitted as soon as it exists, so the day and year pickers are filled when they are
// created; their start fills them again only when that changes what they offer (keeping a choice made meanwhile).
void DropDownDay::awake() {
  addSelectOp(*this, ops::kDropDownDaySelect, kDayPicker);
  // The month picker must already have its options here, or the days would be looked up for an
  // empty month name. That is why the month component is added first.
  RefreshDropdown(selectedText(world(), kMonthPicker));
}

void DropDownDay::start() {
  const std::string month = selectedText(world(), kMonthPicker);
  if (filesSO.daysOf(month) != lists) RefreshDropdown(month);
}

// The choice goes back to the first entry on each call, even when the day chosen before also
// exists in the new month.
void DropDownDay::RefreshDropdown(const std::string& month) {
  lists = filesSO.daysOf(month);
  if (auto* picker = uiaccess::node(world(), kDayPicker)) {
    picker->options = lists;
    picker->setSelectedWithoutNotify(0);
  }
  (void)ctx_;
}

DropDownYearAdd::DropDownYearAdd(client::ClientContext& ctx) : currentYear(localYear), ctx_(ctx) {}

void DropDownYearAdd::awake() {
  addSelectOp(*this, ops::kDropDownYearAddSelect, kYearPicker);
  fill();
}

void DropDownYearAdd::start() {
  // endYear remembers the year of the last fill, so the list is rebuilt only if the year turned
  // between awake and start.
  if ((currentYear ? currentYear() : localYear()) != endYear) fill();
}

void DropDownYearAdd::fill() {
  endYear = currentYear ? currentYear() : localYear();
  lists.clear();
  // Newest year first: with endYear 2025 and startYear 1950 there are 76 entries, from index 0 for
  // 2025 to index 75 for 1950. A clock set before startYear gives an empty list.
  for (int y = endYear; y >= startYear; --y) lists.push_back(std::to_string(y));
  if (auto* picker = uiaccess::node(world(), kYearPicker)) {
    picker->options = lists;
    picker->setSelectedWithoutNotify(0);
  }
  (void)ctx_;
}

void DOB::awake() {
  auto& w = world();
  const auto h = handle();
  w.ops().addSimple(
      ops::kDOBMaleClick, [this] { MaleClick(); }, h);
  w.ops().addSimple(
      ops::kDOBFemaleClick, [this] { FemaleClick(); }, h);
  w.ops().addSimple(
      ops::kDOBSubmitData, [this] { SubmitData(); }, h);
  // The presence of the key decides, whatever text it holds.
  if (w.prefs().hasKey(ui::prefs::kBirthday)) {
    uiaccess::hide(w, paths::kBirthDateForm);
    uiaccess::show(w, paths::kLoginGO);
  } else {
    uiaccess::show(w, paths::kBirthDateForm);
  }
}

// The choice is stored at the click, not at submission. Both buttons are coloured each time so
// that the other one loses its highlight.
void DOB::MaleClick() {
  auto& w = world();
  if (auto* b = uiaccess::node(w, kMaleButton)) b->color = kYellow;
  if (auto* b = uiaccess::node(w, kFemaleButton)) b->color = engine::Color::white();
  w.prefs().setString(ui::prefs::kGender, "Male");
}

void DOB::FemaleClick() {
  auto& w = world();
  if (auto* b = uiaccess::node(w, kFemaleButton)) b->color = kYellow;
  if (auto* b = uiaccess::node(w, kMaleButton)) b->color = engine::Color::white();
  w.prefs().setString(ui::prefs::kGender, "Female");
}

void DOB::SubmitData() {
  auto& w = world();
  auto& prefs = w.prefs();
  // With "5", "March" and "1990" selected, the stored text is "5 March 1990".
  prefs.setString(ui::prefs::kBirthday, selectedText(w, kDayPicker) + " " + selectedText(w, kMonthPicker) + " " +
                                            selectedText(w, kYearPicker));
  // After a submission the key exists even if neither button was pressed, while an earlier choice
  // is kept.
  if (!prefs.hasKey(ui::prefs::kGender)) prefs.setString(ui::prefs::kGender, "");
  uiaccess::hide(w, paths::kBirthDateForm);
}

void setUpBirthDateForm(client::ClientContext& ctx) {
  auto& world = ctx.world();
  // A layout failure is only logged; the components are still added, and the pickers skip filling
  // when their node is missing.
  if (auto st = net::mergeScreen(world, "birthdate.json", paths::kSignIn); !st)
    ctx.log().error("birth-date layout: {}", st.message);
  auto& obj = world.create("DOB");
  auto& month = obj.addComponent<DropDownMonth>(ctx, ctx.catalogs().dayMonth);
  auto& day = obj.addComponent<DropDownDay>(ctx, ctx.catalogs().dayMonth);
  month.dayDD = &day;
  obj.addComponent<DropDownYearAdd>(ctx);
  obj.addComponent<DOB>(ctx);
}

}  // namespace kop::account
