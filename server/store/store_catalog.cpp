/*
 * Turns the game's currency-pack JSON into a list of products with a price and a goldbar amount.
 * fromFile() reads and parses, then hands the object to fromPacks(), which keeps the packs that
 * pass its checks; find() searches the result by the id that productId() builds. An unreadable
 * file gives an empty catalog, while a malformed pack costs only itself.
 */
#include "store_catalog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace kop::store {

std::string productId(const std::string& packageName, const std::string& purchaseId) {
  std::string lower = purchaseId;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return packageName + "." + lower;
}

StoreCatalog StoreCatalog::fromPacks(const nlohmann::json& packs, const std::string& packageName,
                                     const std::string& currencyCode, std::vector<std::string>* skipped) {
  StoreCatalog catalog;
  if (!packs.is_object() || !packs.contains("goldbarList") || !packs["goldbarList"].is_array()) return catalog;
  for (const auto& pack : packs["goldbarList"]) {
    // A missing key reads as null and fails its type test; is_object() comes first because value()
    // throws on anything else.
    const bool wellFormed = pack.is_object() && pack.value("purchaseID", nlohmann::json()).is_string() &&
                            pack.value("amount", nlohmann::json()).is_number_integer() &&
                            pack.value("moneyPrice", nlohmann::json()).is_number();
    if (!wellFormed) {
      if (skipped) skipped->push_back(pack.dump());
      continue;
    }
    // Packs not on sale are left out without being reported, since they are not malformed.
    if (!pack.value("enableMoney", false) || pack.value("temporaryDisable", false)) continue;
    const auto amount = pack["amount"].get<std::int64_t>();
    const double price = pack["moneyPrice"].get<double>();
    // Written as !(price > 0) so that NaN is refused too; the upper bound keeps the later cast to
    // 32 bits exact.
    if (amount <= 0 || amount > INT32_MAX || !(price > 0) || !std::isfinite(price)) {
      if (skipped) skipped->push_back(pack.dump());
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", price);
    catalog.products_.push_back(StoreProduct{productId(packageName, pack["purchaseID"].get<std::string>()),
                                             currencyCode, text, static_cast<std::int32_t>(amount)});
  }
  return catalog;
}

StoreCatalog StoreCatalog::fromFile(const std::filesystem::path& file, const std::string& packageName,
                                    const std::string& currencyCode, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return {};
  }
  auto packs = nlohmann::json::parse(in, nullptr, false);
  if (packs.is_discarded() || !packs.is_object()) {
    if (error) *error = file.string() + " is not a currency-pack catalog";
    return {};
  }
  std::vector<std::string> skipped;
  auto catalog = fromPacks(packs, packageName, currencyCode, &skipped);
  // The catalog is still returned, so a non-empty error does not mean that loading failed.
  if (error && !skipped.empty()) *error = std::to_string(skipped.size()) + " malformed pack(s) skipped";
  return catalog;
}

std::optional<StoreProduct> StoreCatalog::find(const std::string& id) const {
  for (const auto& p : products_)
    if (p.id == id) return p;
  return std::nullopt;
}

}  // namespace kop::store
