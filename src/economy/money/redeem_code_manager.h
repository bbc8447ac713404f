#pragma once
// RedeemCodeManager: the redeem panel of the main menu ("CanvasRoot/SafeAreaUI/P_Redeem", signed-in
// players only). A code typed there is checked against the code feed and the profile's "CodeRedeemed"
// list; what it grants goes through the profile operations, and the code is recorded once.
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class RedeemCodeManager : public engine::Component {
 public:
  explicit RedeemCodeManager(client::ClientContext& ctx);
  ~RedeemCodeManager() override;

  std::string_view typeName() const override { return "RedeemCodeManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void Open();
  void Close();
  void RetrieveUpdate();
  // The panel's redeem button: the code in the input field (or `code` when given).
  void RedeemPressed(const std::string& code);

 private:
  client::ClientContext& ctx_;
  std::string lastResult_ = "none";
  std::vector<economy::Grant> lastGrants_;
  bool registered_ = false;
};

}  // namespace kop::money
