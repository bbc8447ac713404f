#pragma once
// The store sandbox's product list: the currency packs sold for real money, each under the product id
// "<package name>.<purchase id in lower case>", with the price the store shows and the goldbar it is
// worth. Read from the game's currency-pack catalog so the shop and the store cannot drift apart.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kop::store {

struct StoreProduct {
  std::string id;            // "com.kopratu.game.goldbar_small"
  std::string currencyCode;  // ISO code, "USD"
  std::string price;         // localised price as the store shows it, "0.99"
  std::int32_t goldbar = 0;  // what a verified receipt of it credits
};

class StoreCatalog {
 public:
  StoreCatalog() = default;
  // The goldbar packs of a currency-pack catalog that offer a money price. Malformed entries are skipped
  // (and named in `skipped`); kesh packs are not sold for money here, since a receipt credits goldbar.
  static StoreCatalog fromPacks(const nlohmann::json& packs, const std::string& packageName,
                                const std::string& currencyCode, std::vector<std::string>* skipped = nullptr);
  // The same from a file; an unreadable or malformed file gives an empty catalog and the reason.
  static StoreCatalog fromFile(const std::filesystem::path& file, const std::string& packageName,
                               const std::string& currencyCode, std::string* error);

  const std::vector<StoreProduct>& products() const { return products_; }
  std::optional<StoreProduct> find(const std::string& id) const;

 private:
  std::vector<StoreProduct> products_;
};

// "<package>.<purchase id in lower case>".
std::string productId(const std::string& packageName, const std::string& purchaseId);

}  // namespace kop::store
