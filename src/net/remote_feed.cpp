/*
 * Fetches a text body over HTTP and keeps the last accepted one in memory and on disk. A fetch
 * first loads the disk copy, then sends a request that carries the copy's ETag, and the response
 * is judged in one place that either stores the new body or falls back to the old one. The state
 * lives behind a shared pointer, apart from the feed object, so that a late response can tell
 * whether the feed still exists. Helpers at the end work out a feed's address and check its form.
 */
#include "net/remote_feed.h"

#include <spdlog/spdlog.h>

#include <cassert>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "client/deployment_settings.h"

namespace kop::net {
namespace {

// The cloud service's default address, which also serves the feeds.
constexpr const char* kDefaultServiceUrl = "http://127.0.0.1:7380";

// The name becomes part of a file path, so separators and a leading dot are refused: "news"
// passes, "../news" and ".news" do not.
bool isCacheName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside and renamed over, so a crash never leaves half a copy.
bool writeFile(const std::filesystem::path& path, const std::string& content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  auto temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename, which some platforms refuse on an open
    // file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    // Flushing here brings out a write error, such as a full disk, while the old copy is still in
    // place.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

const char* feedSourceName(FeedResult::Source source) {
  switch (source) {
    case FeedResult::Source::Fresh:
      return "Fresh";
    case FeedResult::Source::NotModified:
      return "NotModified";
    case FeedResult::Source::LastGood:
      return "LastGood";
    case FeedResult::Source::None:
      break;
  }
  return "None";
}

struct RemoteFeed::State {
  std::filesystem::path bodyFile, etagFile;
  std::string name;
  std::shared_ptr<spdlog::logger> log;
  std::size_t maxBytes = 0;
  int inFlight = 0;
  // The copy, read from disk once and then kept in memory.
  bool loaded = false;
  std::optional<std::string> body;
  std::string etag;

  void load() {
    if (loaded) return;
    // Set before reading, so a missing file is not tried again on every call.
    loaded = true;
    body = readFile(bodyFile);
    // An ETag without its body is ignored: it could earn a 304 with nothing to show for it.
    etag = body ? readFile(etagFile).value_or("") : "";
  }

  void store(const std::string& fresh, std::string freshEtag) {
    // Memory is updated first, so a failed write still leaves the new body for this run. On disk
    // the body goes before the ETag: a stop between the two pairs a new body with an old tag,
    // which costs one full download, while the reverse could let a 304 confirm an outdated body.
    body = fresh;
    etag = std::move(freshEtag);
    if (!writeFile(bodyFile, fresh) || !writeFile(etagFile, etag))
      warn("cannot keep a copy in " + bodyFile.parent_path().string());
  }

  void warn(const std::string& why) const {
    if (log)
      log->warn("feed {}: {}", name, why);
    else
      spdlog::warn("feed {}: {}", name, why);
  }

  FeedResult fallBack(std::string why) const {
    FeedResult r;
    r.error = std::move(why);
    if (body) {
      r.source = FeedResult::Source::LastGood;
      r.body = *body;
      warn(r.error + "; showing the last good copy");
    } else {
      warn(r.error + "; no earlier copy to show");
    }
    return r;
  }

  FeedResult answer(const platform::HttpResponse& res, const Validator& validate) {
    if (!res.answered()) return fallBack("unreachable (" + res.error + ")");
    // Handled before the other checks because a 304 carries no body to measure or validate.
    if (res.status == 304) {
      if (!body) return fallBack("304 without a kept copy");
      return FeedResult{FeedResult::Source::NotModified, *body, {}};
    }
    if (!res.success()) return fallBack("HTTP status " + std::to_string(res.status));
    if (res.body.size() > maxBytes) return fallBack("larger than " + std::to_string(maxBytes) + " bytes");
    // Without a validator any body within the size cap is accepted.
    if (validate)
      if (auto why = validate(res.body)) return fallBack("malformed: " + *why);
    store(res.body, res.header("ETag"));
    return FeedResult{FeedResult::Source::Fresh, res.body, {}};
  }
};

RemoteFeed::RemoteFeed(platform::HttpClient& http, std::filesystem::path cacheDir, std::string name, std::string url,
                       std::shared_ptr<spdlog::logger> log, std::size_t maxBytes)
    : state_(std::make_shared<State>()), http_(http), url_(std::move(url)) {
  assert(isCacheName(name) && "a feed's name is a plain file stem");
  // Both paths are built from `name` before it is moved into the state below.
  state_->bodyFile = cacheDir / (name + ".body");
  state_->etagFile = cacheDir / (name + ".etag");
  state_->name = std::move(name);
  state_->log = std::move(log);
  state_->maxBytes = maxBytes;
}

RemoteFeed::~RemoteFeed() = default;

// With an unusable address `done` runs before this returns; otherwise it runs when the response is
// delivered.
void RemoteFeed::fetch(Validator validate, Completion done) {
  state_->load();
  if (!isWebAddress(url_)) {
    auto r = state_->fallBack("no http(s) address (\"" + url_ + "\")");
    if (done) done(r);
    return;
  }
  platform::HttpRequest req;
  req.url = url_;
  req.maxResponseBytes = state_->maxBytes;
  req.timeoutSeconds = timeoutSeconds_;
  // The condition is sent only when there is a body that a 304 could stand for.
  if (state_->body && !state_->etag.empty()) req.headers.push_back({"If-None-Match", state_->etag});
  ++state_->inFlight;
  std::weak_ptr<State> weak = state_;
  http_.send(std::move(req),
             [weak, validate = std::move(validate), done = std::move(done)](const platform::HttpResponse& res) {
               auto state = weak.lock();
               if (!state) return;
               // Counted down before `done` runs, so a completion that asks inFlight() no longer
               // sees this request. The local `state` also keeps the data alive if the completion
               // destroys the feed.
               --state->inFlight;
               auto result = state->answer(res, validate);
               if (done) done(result);
             });
}

std::string RemoteFeed::lastGoodBody() const {
  state_->load();
  return state_->body.value_or("");
}

bool RemoteFeed::inFlight() const { return state_->inFlight > 0; }

std::filesystem::path feedCacheDir(const std::string& clientHome) {
  return std::filesystem::path(clientHome) / "feeds";
}

std::string feedUrl(const client::DeploymentSettings& settings, std::string_view specificKey,
                    std::string_view fileName) {
  // A specific address is returned exactly as set, without trimming or a file name added.
  if (!specificKey.empty())
    if (auto own = settings.value(std::string(specificKey)); !own.empty()) return own;
  auto trimmed = [](std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
  };
  std::string base = trimmed(settings.value("feedsUrl"));
  // Trailing slashes go first so that the joins give single ones: with no "feedsUrl", a cloud
  // address "X/" and the file "news.json" give "X/feeds/news.json".
  if (base.empty()) base = trimmed(settings.cloudUrl.empty() ? kDefaultServiceUrl : settings.cloudUrl) + "/feeds";
  return base + "/" + std::string(fileName);
}

bool isWebAddress(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;  // no spaces or control characters
  return starts("http://") || starts("https://");
}

}  // namespace kop::net
