/*
 * Issues and checks signed purchase receipts with libsodium, using a key pair derived from a small
 * seed kept on disk. The constructor loads that seed, or makes and stores one, and throws if it
 * can do neither. sign() turns a receipt into JSON, signs those bytes and joins both parts as
 * base64 with a dot; verify() walks the same path backwards and returns nothing at the first step
 * that fails. Neither changes the signer, so the keys stay fixed after construction.
 */
#include "receipt_signer.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::store {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string toBase64(const unsigned char* data, std::size_t size) {
  // The encoded length counts the terminating zero, so the string starts one byte too long and is
  // cut back afterwards: 18 bytes need 25 here and end as 24 characters.
  std::string out(sodium_base64_encoded_len(size, kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, kVariant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  std::size_t size = 0;
  // With no ignore set and no end pointer, one character outside the alphabet fails the whole
  // decode instead of ending it early.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr, kVariant) != 0)
    return std::nullopt;
  out.resize(size);
  return out;
}

void ensureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

std::string newReceiptId() {
  ensureSodium();
  unsigned char bytes[18];
  randombytes_buf(bytes, sizeof bytes);
  return toBase64(bytes, sizeof bytes);
}

ReceiptSigner::ReceiptSigner(const std::filesystem::path& keyFile) {
  ensureSodium();
  unsigned char seed[crypto_sign_SEEDBYTES];
  std::ifstream in(keyFile, std::ios::binary);
  if (in) {
    in.read(reinterpret_cast<char*>(seed), sizeof seed);
    // A short file is refused rather than replaced: a new seed would invalidate the receipts
    // already issued.
    if (in.gcount() != static_cast<std::streamsize>(sizeof seed))
      throw std::runtime_error("store signing key " + keyFile.string() + " is damaged");
  } else {
    if (keyFile.has_parent_path()) std::filesystem::create_directories(keyFile.parent_path());
    randombytes_buf(seed, sizeof seed);
    // Created owner-only before the secret is written, so it is never readable by others.
    int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // O_EXCL makes the open fail when the file exists but could not be read above, so an existing
    // key is not overwritten.
    if (fd < 0) throw std::runtime_error("cannot create store signing key " + keyFile.string());
    const bool written = ::write(fd, seed, sizeof seed) == static_cast<ssize_t>(sizeof seed) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write store signing key " + keyFile.string());
  }
  crypto_sign_seed_keypair(publicKey_, secretKey_, seed);
  sodium_memzero(seed, sizeof seed);
}

std::string ReceiptSigner::sign(const Receipt& r) const {
  const std::string payload = nlohmann::json{
      {"receiptId", r.receiptId},
      {"productId", r.productId},
      {"accountId", r.accountId},
      {"purchasedAt",
       r.purchasedAt}}.dump();
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       secretKey_);
  return toBase64(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) + "." +
         toBase64(signature, sizeof signature);
}

std::optional<Receipt> ReceiptSigner::verify(const std::string& text) const {
  if (text.size() > 4096) return std::nullopt;
  const auto dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  auto payload = fromBase64(text.substr(0, dot));
  auto signature = fromBase64(text.substr(dot + 1));
  // The verify call takes no signature length and reads 64 bytes, so a shorter one must be stopped
  // here.
  if (!payload || !signature || signature->size() != crypto_sign_BYTES) return std::nullopt;
  if (crypto_sign_verify_detached(signature->data(), payload->data(), payload->size(), publicKey_) != 0)
    return std::nullopt;
  // Parsed only after the signature holds; with exceptions off, bad JSON gives a discarded value,
  // which is not an object.
  auto json = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  Receipt r;
  const auto textField = [&](const char* name, std::string& out) {
    if (!json.contains(name) || !json[name].is_string()) return false;
    out = json[name].get<std::string>();
    return !out.empty();
  };
  if (!textField("receiptId", r.receiptId) || !textField("productId", r.productId) ||
      !textField("accountId", r.accountId) || !json.contains("purchasedAt") || !json["purchasedAt"].is_number_integer())
    return std::nullopt;
  r.purchasedAt = json["purchasedAt"].get<std::int64_t>();
  return r;
}

}  // namespace kop::store
