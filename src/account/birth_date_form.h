#pragma once
// The birth-date and gender form shown before the first sign-in on a device, and its three pickers. The
// answers go to the preferences "Birthday" (day, month and year texts joined by single spaces) and "Gender"
// ("Male", "Female" or empty); the form stays away once "Birthday" is stored. No age rule applies.
// Operations: "DOB.MaleClick", "DOB.FemaleClick", "DOB.SubmitData", and "DropDownDay.Select INDEX",
// "DropDownMonth.Select INDEX", "DropDownYearAdd.Select INDEX" for scripts.
#include <functional>
#include <string>
#include <vector>

#include "economy/catalogs/form_catalogs.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::account {

inline constexpr const char* kDayPicker = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/DayDropdown";
inline constexpr const char* kMonthPicker = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/MonthDropdown";
inline constexpr const char* kYearPicker = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/YearDropdown";
inline constexpr const char* kMaleButton = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/MaleButton";
inline constexpr const char* kFemaleButton = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate/FemaleButton";

class DropDownDay;

class DropDownMonth : public engine::Component {
 public:
  DropDownMonth(client::ClientContext& ctx, economy::SO_DayMonth filesSO);
  std::string_view typeName() const override { return "DropDownMonth"; }
  void awake() override;
  economy::SO_DayMonth filesSO;
  DropDownDay* dayDD = nullptr;
  std::vector<std::string> lists;

 private:
  client::ClientContext& ctx_;
};

class DropDownDay : public engine::Component {
 public:
  DropDownDay(client::ClientContext& ctx, economy::SO_DayMonth filesSO);
  std::string_view typeName() const override { return "DropDownDay"; }
  void awake() override;
  void start() override;
  void RefreshDropdown(const std::string& month);
  economy::SO_DayMonth filesSO;
  std::vector<std::string> lists;

 private:
  client::ClientContext& ctx_;
};

class DropDownYearAdd : public engine::Component {
 public:
  explicit DropDownYearAdd(client::ClientContext& ctx);
  std::string_view typeName() const override { return "DropDownYearAdd"; }
  void awake() override;
  void start() override;
  int startYear = 1950;
  int endYear = 0;
  std::vector<std::string> lists;
  // The device's local year; tests set their own.
  std::function<int()> currentYear;

 private:
  void fill();
  client::ClientContext& ctx_;
};

class DOB : public engine::Component {
 public:
  explicit DOB(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "DOB"; }
  void awake() override;
  void MaleClick();
  void FemaleClick();
  void SubmitData();

 private:
  client::ClientContext& ctx_;
};

// The local year of the device clock.
int localYear();

// Builds the form (content/ui/birthdate.json, inside the sign-in screen) with its pickers.
void setUpBirthDateForm(client::ClientContext& ctx);

}  // namespace kop::account
