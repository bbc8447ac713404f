/*
 * Sells sandbox products and turns the signed receipts into goldbar on a profile. The store routes
 * list products and answer purchases with a receipt, without touching a profile. The receipt route
 * checks the bearer, the signature, the account and the product, then claims the receipt id, and
 * only then writes the new balance. The claim comes before the credit and markCredited after it,
 * so a stop in between leaves a pending claim instead of a receipt that could be credited twice.
 * Errors before the balance is stored release the claim.
 */
#include "receipts_routes.h"

#include <climits>
#include <memory>
#include <mutex>

#include <spdlog/spdlog.h>

#include "auth_service.h"
#include "http_json.h"
#include "ledger_store.h"
#include "profile_store.h"
#include "receipts_store.h"
#include "routes.h"
#include "store/pc_store_sandbox.h"
#include "store/receipt_signer.h"
#include "store/store_catalog.h"
#include "store/store_sandbox.h"

namespace kop::cloud {
namespace {

using nlohmann::json;

// A currency key as the profile keeps it: a number, or a string holding one; absent or unreadable is 0.
std::int64_t currencyOf(const std::optional<json>& record, const char* key) {
  if (!record || !record->contains(key)) return 0;
  const auto& v = (*record)[key];
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) {
    // stoll throws both for text without a number and for one beyond 64 bits; either way the
    // credit starts from 0 instead of failing.
    try {
      return std::stoll(v.get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// Caps the upper end only: 2147483600 + 100 becomes 2147483647. The lifetime total is capped this
// way, while a balance that large is refused.
std::int32_t clampToInt32(std::int64_t v) { return static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

// The handlers outlive this call, so they capture the catalog by reference or copy StoreParts,
// whose members are references and a pointer. The objects behind them must live as long as the
// server.
void addStoreSandboxRoutes(HttpServer& server, const StoreParts& store) {
  server.get(R"(/store/products)", [&catalog = store.catalog](const HttpRequest&, HttpResponse& res) {
    json list = json::array();
    for (const auto& p : catalog.products())
      list.push_back({{"id", p.id}, {"currencyCode", p.currencyCode}, {"price", p.price}, {"goldbar", p.goldbar}});
    sendJson(res, 200, {{"products", list}});
  });
  server.post(R"(/store/purchases)", [store](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // An empty outcome counts as complete, so a plain purchase need not name one; other text must
    // be known to parseOutcome.
    auto outcome = store::parseOutcome(field(*body, "outcome").empty() ? "complete" : field(*body, "outcome"));
    if (!outcome) return sendError(res, failure(400, "invalid_outcome", "The outcome is complete, cancel or fail."));
    store::StoreSandbox sandbox(store.catalog, store.signer);
    auto answer =
        sandbox.purchase(field(*body, "productId"), field(*body, "accountId"), *outcome, store.clock.nowSeconds());
    using S = store::PurchaseAnswer::Status;
    // A cancelled or failed purchase is still a request that worked, so it answers 200; 201 is
    // kept for the case that issues a receipt.
    switch (answer.status) {
      case S::UnknownProduct:
        return sendError(res, failure(404, "unknown_product", "The store sells no product with that id."));
      case S::MissingAccount:
        return sendError(res, failure(400, "missing_account", "A purchase is made for an account."));
      case S::Cancelled:
        return sendJson(res, 200, {{"status", "cancelled"}});
      case S::Failed:
        return sendJson(res, 200, {{"status", "failed"}, {"reason", answer.reason}});
      case S::Completed:
        return sendJson(res, 201, {{"status", "completed"}, {"receipt", answer.receipt}});
    }
  });

  // The PC store stand-in: item definitions, and a purchase answered with its ids and the authorization.
  server.get(R"(/store/pc/items)", [&catalog = store.catalog](const HttpRequest&, HttpResponse& res) {
    json list = json::array();
    for (const auto& i : store::pcStoreItems(catalog))
      list.push_back({{"id", i.id},
                      {"name", i.name},
                      {"description", i.description},
                      {"price", i.price},
                      {"productId", i.productId}});
    sendJson(res, 200, {{"items", list}});
  });
  server.post(R"(/store/pc/purchases)", [store](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto outcome = store::parseOutcome(field(*body, "outcome").empty() ? "complete" : field(*body, "outcome"));
    if (!outcome) return sendError(res, failure(400, "invalid_outcome", "The outcome is complete, cancel or fail."));
    const auto& id = body->value("itemId", json());
    // A missing itemId reads as null and fails the first test, which also keeps get() from running
    // on a non-number. The text "12", -1 and 4294967296 are refused here with 400; 4294967295
    // still fits and goes on to the lookup.
    if (!id.is_number_unsigned() || id.get<std::uint64_t>() > UINT32_MAX)
      return sendError(res, failure(400, "unknown_item", "Name the item by its numeric id."));
    auto p = store::pcStorePurchase(store.catalog, store.signer, id.get<std::uint32_t>(), field(*body, "accountId"),
                                    *outcome, store.clock.nowSeconds());
    using S = store::PcPurchase::Status;
    if (p.status == S::UnknownItem) return sendError(res, failure(404, "unknown_item", "The store has no such item."));
    if (p.status == S::MissingAccount)
      return sendError(res, failure(400, "missing_account", "A purchase is made for an account."));
    // Cancelled and failed purchases also answer "OK", with authorized false and no receipt, so a
    // client has to read authorized. The ids go out as text, which a reader that keeps JSON
    // numbers as doubles cannot round.
    json answer{{"result", "OK"},
                {"transId", std::to_string(p.transactionId)},
                {"orderId", std::to_string(p.orderId)},
                {"authorized", p.status == S::Authorized}};
    if (p.status == S::Authorized) answer["receipt"] = p.receipt;
    sendJson(res, 200, answer);
  });
}

void addReceiptRoutes(HttpServer& server, AuthService& auth, ProfileStore& profiles, const StoreParts& store) {
  server.post(R"(/cloud/receipts)", [&auth, &profiles, store](const HttpRequest& req, HttpResponse& res) {
    auto who = auth.authenticate(bearerToken(req));
    if (!who.ok()) return sendError(res, who.error());
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // The receipt's fields are used only after the signature has been verified, because the
    // account and product checks below rest on them.
    auto receipt = store.signer.verify(field(*body, "receipt"));
    if (!receipt) {
      spdlog::warn("receipts: refused a receipt with a bad signature or shape from {}", who.value().id);
      return sendError(res, failure(400, "invalid_receipt", "The receipt is not one the store issued."));
    }
    if (receipt->accountId != who.value().id)
      return sendError(res, failure(403, "receipt_account_mismatch", "The receipt was bought for another account."));
    // Looked up before the claim, so a receipt for a product the catalog lacks is refused without
    // being marked as used.
    auto product = store.catalog.find(receipt->productId);
    if (!product) return sendError(res, failure(404, "unknown_product", "The store sells no product with that id."));

    try {
      // The claim decides which of several requests with the same receipt may credit it; the
      // others leave through one of the returns below.
      switch (
          store.receipts.claim(receipt->receiptId, receipt->accountId, receipt->productId, store.clock.nowSeconds())) {
        case ReceiptClaim::HeldByOther:
        // Pending means the credit may or may not have reached the profile, or that another
        // request is crediting it right now. Crediting again could pay twice, so it is refused
        // like a receipt held by another account.
        case ReceiptClaim::PendingForCaller:
          spdlog::warn("receipts: receipt {} presented again by {}", receipt->receiptId, who.value().id);
          return sendError(res, failure(409, "receipt_used", "This receipt has been used already."));
        // Answered as a success, with the goldbar amount the catalog holds now; the balance is not
        // touched.
        case ReceiptClaim::CreditedToCaller:
          return sendJson(res, 200,
                          {{"status", "already_credited"}, {"productId", product->id}, {"goldbar", product->goldbar}});
        case ReceiptClaim::Claimed:
          break;
      }
    } catch (const std::exception& e) {
      spdlog::error("receipts: claim failed: {}", e.what());
      return sendError(res, failure(500, "storage_error", "The receipt could not be checked."));
    }

    // A credit is a read-modify-write of the record: one at a time with every other change of that account on
    // this server, and compare-and-set in the store, so a change another server lands in between is read again
    // rather than overwritten.
    std::lock_guard lock(profileAccountLock(receipt->accountId));
    // Declared outside the loop because the ledger entries and the answer use the values of the
    // attempt that was stored.
    std::optional<json> record;
    std::int64_t diamond = 0;
    std::int32_t total = 0;
    // Gives the claim back before answering, so the same receipt can be presented again. Use it
    // only while nothing has been stored; after a stored credit it would open the way to a second
    // one.
    auto released = [&](ServiceError e) {
      store.receipts.release(receipt->receiptId);
      sendError(res, std::move(e));
    };
    constexpr int kAttempts = 5;
    // Only a conflict leads to another round. With 100 stored and 50 bought, the write of 150
    // expects 100; if another server has made it 80 meanwhile, nothing is kept, and the next round
    // reads 80 and writes 130.
    for (int attempt = 1;; ++attempt) {
      try {
        record = profiles.readRecord(receipt->accountId);
      } catch (const std::exception& e) {
        spdlog::error("receipts: profile read failed: {}", e.what());
        return released(failure(500, "storage_error", "The purchase could not be credited; try again."));
      }
      diamond = currencyOf(record, "Diamond") + product->goldbar;
      // Tested in 64 bits before the casts to 32 bits below: 2147483600 + 100 is over 2147483647,
      // so the purchase is refused and the receipt stays usable.
      if (diamond > INT32_MAX)
        return released(failure(409, "balance_overflow", "The goldbar balance cannot hold this purchase."));
      // The lifetime total is bookkeeping: the balance is what the purchase bought.
      total = clampToInt32(currencyOf(record, "TotalCollectedDiamond") + product->goldbar);
      // Returns the stored JSON untouched, not the number read from it: a balance kept as the
      // string "100" must be expected as that string, and an absent key as null.
      const auto was = [&](const char* key) {
        return record && record->contains(key) ? (*record)[key] : json(nullptr);
      };
      const auto stored = profiles.writeKeys(
          receipt->accountId, {{"Diamond", static_cast<std::int32_t>(diamond)}, {"TotalCollectedDiamond", total}},
          {{"Diamond", was("Diamond")}, {"TotalCollectedDiamond", was("TotalCollectedDiamond")}});
      if (stored == StoreWrite::Stored) break;
      // Both cases mean that nothing was kept, so releasing the claim cannot lead to a double
      // credit. The fifth conflict in a row ends the loop here.
      if (stored == StoreWrite::Failed || attempt == kAttempts)
        return released(failure(500, "storage_error", "The purchase could not be credited; try again."));
    }
    // Must follow the stored balance. Marking earlier would make a credit that never happened
    // answer already_credited on the next try.
    store.receipts.markCredited(receipt->receiptId);
    if (store.ledger) {
      const auto now = store.clock.nowSeconds();
      const std::string reason = "store receipt " + product->id;
      // These come from the same read that the successful write was compared with, so they are the
      // values the credit replaced.
      const json oldDiamond = record && record->contains("Diamond") ? (*record)["Diamond"] : json(nullptr);
      const json oldTotal =
          record && record->contains("TotalCollectedDiamond") ? (*record)["TotalCollectedDiamond"] : json(nullptr);
      // A failed append is only logged: the balance is already durable and the receipt settled, so
      // the client is still told it was credited. The account lock is held until the handler ends,
      // which keeps one account's credits on this server in order in the ledger.
      if (!store.ledger->append(
              {{receipt->accountId, "Diamond", oldDiamond, static_cast<std::int32_t>(diamond), now, reason},
               {receipt->accountId, "TotalCollectedDiamond", oldTotal, total, now, reason}}))
        spdlog::error("ledger: the credit of receipt {} was not recorded", receipt->receiptId);
    }
    spdlog::info("receipts: credited {} goldbar for {} to {}", product->goldbar, product->id, receipt->accountId);
    sendJson(res, 200,
             {{"status", "credited"},
              {"productId", product->id},
              {"goldbar", product->goldbar},
              {"diamond", static_cast<std::int32_t>(diamond)}});
  });
}

}  // namespace kop::cloud
