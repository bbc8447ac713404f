#pragma once
// Store receipts: what the store sandbox hands the game after a completed purchase, and what the cloud
// checks before it credits anything. A receipt is "<payload>.<signature>", both URL-safe base64: the
// payload is a JSON object naming the receipt, the product and the account it was bought for; the
// signature is Ed25519 over the payload's bytes. Only the holder of the private key can make one, so a
// client cannot forge a purchase or move one to another product or account.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kop::store {

struct Receipt {
  std::string receiptId;  // random, unique per purchase: what "used once" is counted by
  std::string productId;
  std::string accountId;
  std::int64_t purchasedAt = 0;  // seconds since the epoch
};

class ReceiptSigner {
 public:
  // The key pair kept in `keyFile` (created with mode 0600 when missing), so receipts issued before a
  // restart still verify. Throws std::runtime_error when the file cannot be read or made.
  explicit ReceiptSigner(const std::filesystem::path& keyFile);

  std::string sign(const Receipt& receipt) const;
  // The receipt when the text is well formed and signed by this key; nullopt otherwise.
  std::optional<Receipt> verify(const std::string& text) const;

 private:
  unsigned char publicKey_[32];
  unsigned char secretKey_[64];
};

// A fresh receipt id (random, URL-safe).
std::string newReceiptId();

}  // namespace kop::store
