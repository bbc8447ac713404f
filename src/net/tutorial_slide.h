#pragma once
// TutorialSlide: the paged tutorial of the main menu (layout tutorial.json, "CanvasRoot/SafeAreaUI/P_Tutorial"),
// its pages listed in content/ui/tutorial_pages.json (title and body as text keys, a picture each). Opening
// shows the first page; "next" and "previous" stop at the ends, each button shown only where it leads
// somewhere. Operations: "TutorialSlide.Open", "TutorialSlide.Next", "TutorialSlide.Previous",
// "TutorialSlide.Close".
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/status.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::net {

inline constexpr const char* kTutorialPanelPath = "CanvasRoot/SafeAreaUI/P_Tutorial";

struct TutsInfo {
  std::string name;         // text key of the title
  std::string tutImage;     // art reference of the picture
  std::string description;  // text key of the body
};

// Reads the pages file: an array of {"name", "tutImage", "description"} objects.
engine::Status loadTutorialPages(const std::string& file, std::vector<TutsInfo>& out);

class TutorialSlide : public engine::Component {
 public:
  explicit TutorialSlide(client::ClientContext& ctx) : ctx_(ctx) {}
  ~TutorialSlide() override;

  std::string_view typeName() const override { return "TutorialSlide"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void Open();  // shows the panel at the first page
  void ShowSlide(int index);
  void Next();
  void Previous();
  void Close();

  int currentIndex = 0;
  std::vector<TutsInfo> tutsList;

 private:
  engine::UiNode* node(const std::string& relative) const;
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The tutorial panel and its pages, in the menu scene.
void addTutorial(client::ClientContext& ctx);

}  // namespace kop::net
