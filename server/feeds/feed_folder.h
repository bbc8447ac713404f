#pragma once
// The folder of feed files an operator edits: every regular *.json or picture file directly in it, read on
// demand and read again whenever its size or modification time changes, so an edit shows without a restart.
// Each answer carries a strong ETag (a digest of the bytes), so clients can ask "changed since?" cheaply.
//
//   FeedFolder feeds("content/feeds", 1 << 20);
//   auto file = feeds.read("news.json");   // FeedFile{status, body, etag, contentType}
//
// Names are a single component of [A-Za-z0-9._-] (no "..", no leading dot): nothing outside the folder can
// be named. Safe to call from several HTTP worker threads at once.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kop::feeds {

enum class FeedStatus { Ok, BadName, NotFound, TooLarge, Unreadable };

struct FeedFile {
  FeedStatus status = FeedStatus::NotFound;
  std::shared_ptr<const std::string> body;  // set when Ok
  std::string etag;                         // quoted, as sent in the header
  std::string contentType;
};

// True for a name the folder may serve: [A-Za-z0-9._-], 1..128 characters, not starting with '.', and a
// served extension (.json, .png, .jpg, .jpeg).
bool isServableFeedName(std::string_view name);

class FeedFolder {
 public:
  FeedFolder(std::filesystem::path dir, std::size_t maxFileBytes);
  FeedFile read(const std::string& name);
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Cached {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const std::string> body;
    std::string etag;
  };
  std::filesystem::path dir_;
  std::size_t maxFileBytes_;
  std::mutex mutex_;
  std::map<std::string, Cached, std::less<>> cache_;
};

// The quoted strong validator of `content`.
std::string feedEtag(std::string_view content);

}  // namespace kop::feeds
