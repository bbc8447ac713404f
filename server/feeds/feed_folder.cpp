/*
 * Serves feed files from one folder through an in-memory cache. A read checks the name, looks at
 * the file on disk, and only then takes the mutex to consult the cache, which keeps the bytes and
 * their ETag with the modification time and size seen at that moment. The file is opened and
 * hashed again just when that time or size differs. Bodies go out as shared pointers to const
 * strings, so an answer keeps its bytes even when another thread replaces the entry.
 */
#include "feed_folder.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kop::feeds {
namespace {

std::string extensionOf(std::string_view name) {
  auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

std::string contentTypeOf(std::string_view name) {
  auto ext = extensionOf(name);
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  return "application/json; charset=utf-8";
}

bool nameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

bool isServableFeedName(std::string_view name) {
  // The emptiness test must come first, since front() needs a character. Refusing a leading dot
  // also rules out "." and "..".
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  if (!std::all_of(name.begin(), name.end(), nameCharacter)) return false;
  auto ext = extensionOf(name);
  return ext == ".json" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::string feedEtag(std::string_view content) {
  // 16 digest bytes become 32 hex digits, so the quoted tag is 34 characters long.
  std::array<unsigned char, 16> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), nullptr, 0);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out + "\"";
}

FeedFolder::FeedFolder(std::filesystem::path dir, std::size_t maxFileBytes)
    : dir_(std::move(dir)), maxFileBytes_(maxFileBytes) {}

FeedFile FeedFolder::read(const std::string& name) {
  FeedFile out;
  if (!isServableFeedName(name)) {
    out.status = FeedStatus::BadName;
    return out;
  }
  const auto path = dir_ / name;
  std::error_code ec;
  // A link could lead out of the folder: only plain files are served.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
    out.status = FeedStatus::NotFound;
    return out;
  }
  const auto size = std::filesystem::file_size(path, ec);
  // Skipped when the size query failed, because a successful second call would clear ec and hide
  // the error.
  const auto modified = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
  if (ec) {
    out.status = FeedStatus::Unreadable;
    return out;
  }
  if (size > maxFileBytes_) {
    out.status = FeedStatus::TooLarge;
    return out;
  }
  out.contentType = contentTypeOf(name);
  // Held across the file read, so threads that miss on the same name together read it once.
  std::lock_guard lock(mutex_);
  auto it = cache_.find(name);
  if (it == cache_.end() || it->second.modified != modified || it->second.size != size) {
    std::ifstream in(path, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      out.status = FeedStatus::Unreadable;
      return out;
    }
    if (body.size() > maxFileBytes_) {  // grew between the size check and the read
      out.status = FeedStatus::TooLarge;
      return out;
    }
    // Stores the size seen before the read, not body.size(). If the file grew from 100 to 120
    // bytes in between, the next call finds 120 against 100 and reads again.
    Cached fresh{modified, size, std::make_shared<const std::string>(std::move(body)), {}};
    fresh.etag = feedEtag(*fresh.body);
    it = cache_.insert_or_assign(name, std::move(fresh)).first;
  }
  out.status = FeedStatus::Ok;
  out.body = it->second.body;
  out.etag = it->second.etag;
  return out;
}

}  // namespace kop::feeds
