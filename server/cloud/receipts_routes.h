#pragma once
// The store sandbox's HTTP face and the cloud's receipt check.
//
//   GET  /store/products                                   -> {products: [{id, currencyCode, price, goldbar}]}
//   POST /store/purchases {productId, accountId, outcome}  -> 201 {status: "completed", receipt}
//                                                             200 {status: "cancelled"} | {status: "failed", reason}
//   POST /cloud/receipts {receipt} + bearer                -> 200 {status: "credited", productId, goldbar, diamond}
//                                                             200 {status: "already_credited", productId, goldbar}
// The cloud credits the goldbar itself, in the profile record of the bearer's account, and only for a
// receipt that is signed by the store, names a product it sells and that account, and was never spent.
#include "clock.h"
#include "http_server.h"

namespace kop::store {
class StoreCatalog;
class ReceiptSigner;
}  // namespace kop::store

namespace kop::cloud {

class AuthService;
class ProfileStore;
class ReceiptsStore;
class LedgerStore;

struct StoreParts {
  const store::StoreCatalog& catalog;
  const store::ReceiptSigner& signer;
  ReceiptsStore& receipts;
  const Clock& clock;
  LedgerStore* ledger = nullptr;  // the currency ledger the credits are written to, when there is one
};

void addStoreSandboxRoutes(HttpServer& server, const StoreParts& store);
void addReceiptRoutes(HttpServer& server, AuthService& auth, ProfileStore& profiles, const StoreParts& store);

}  // namespace kop::cloud
