/*
 * Opens a provider's sign-in page in one of two ways behind a common interface. One hands the
 * address to the operating system; the other plays the browser itself in three chained requests:
 * get the page, post its form with the e-mail and hidden fields, then request the redirect
 * address. Each step starts in the callback of the step before, so failures after the first
 * request show up only in the log.
 */
#include "account/social_browser.h"

#include <cstring>

#include <spdlog/spdlog.h>

#include "core/url_encode.h"

namespace kop::account {
namespace {

class SystemBrowserPage final : public SocialBrowser {
 public:
  explicit SystemBrowserPage(platform::SystemBrowser& os) : os_(os) {}
  bool open(const std::string& url) override { return os_.openUrl(url); }
  void close() override {}

 private:
  platform::SystemBrowser& os_;
};

// Decodes five entities in array order. "&amp;" has to come last: "&amp;lt;" then ends as the text
// "&lt;", while decoding it first would turn the same input into "<".
std::string htmlUnescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to))
      s.replace(at, std::strlen(from), to);
  return s;
}

// The value of `attr="..."` inside one tag.
std::string attribute(const std::string& tag, const std::string& attr) {
  auto at = tag.find(attr + "=\"");
  if (at == std::string::npos) return {};
  // Skips the name, the equals sign and the opening quote: for type="hidden" found at 5, the value
  // starts at 5 + 4 + 2 = 11.
  at += attr.size() + 2;
  auto end = tag.find('"', at);
  return end == std::string::npos ? std::string() : htmlUnescape(tag.substr(at, end - at));
}

// "scheme://host:port" of an address.
std::string originOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  auto slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

class HttpProviderPage final : public SocialBrowser {
 public:
  explicit HttpProviderPage(platform::HttpClient& http) : http_(http) {}
  ~HttpProviderPage() override { *alive_ = false; }

  void setProviderEmail(const std::string& email) override { email_ = email; }

  bool open(const std::string& url) override {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    // Each open takes a new number and close raises it too, so an answer that belongs to an
    // earlier run no longer matches run_ and is dropped.
    const unsigned run = ++run_;
    platform::HttpRequest get;
    get.url = url;
    std::weak_ptr<bool> alive = alive_;
    http_.send(std::move(get), [this, alive, url, run](const platform::HttpResponse& res) {
      if (alive.expired() || run != run_) return;
      if (!res.success()) {
        spdlog::warn("provider page {} answered {} {}", url, res.status, res.error);
        return;
      }
      // The page's form token is tied to the cookie the page set; a browser sends it back with the form.
      const auto cookie = res.header("Set-Cookie");
      // Only the name=value pair goes back: "sid=abc; Path=/" becomes "sid=abc". Without a
      // semicolon, find gives npos and the whole header is kept.
      submit(url, res.body, cookie.substr(0, cookie.find(';')), run);
    });
    // True means that the request was handed over, not that the page arrived.
    return true;
  }

  void close() override { ++run_; }

 private:
  void submit(const std::string& pageUrl, const std::string& html, const std::string& cookie, unsigned run) {
    auto formAt = html.find("<form");
    if (formAt == std::string::npos) {
      spdlog::warn("provider page has no form");
      return;
    }
    auto formTag = html.substr(formAt, html.find('>', formAt) - formAt);
    std::string body = "email=" + urlEncode(email_);
    for (auto at = html.find("<input", formAt); at != std::string::npos; at = html.find("<input", at + 1)) {
      auto tag = html.substr(at, html.find('>', at) - at);
      if (attribute(tag, "type") != "hidden") continue;
      // The value is unescaped from HTML before it is encoded for the form: a value written as
      // "a&amp;b" is really "a&b" and is sent as "a%26b", so its ampersand cannot split the field.
      body += "&" + urlEncode(attribute(tag, "name")) + "=" + urlEncode(attribute(tag, "value"));
    }
    platform::HttpRequest post;
    post.method = "POST";
    auto action = attribute(formTag, "action");
    post.url = action.rfind("http", 0) == 0 ? action : originOf(pageUrl) + action;
    post.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    if (!cookie.empty()) post.headers.push_back({"Cookie", cookie});
    post.body = std::move(body);
    std::weak_ptr<bool> alive = alive_;
    http_.send(std::move(post), [this, alive, run](const platform::HttpResponse& res) {
      if (alive.expired() || run != run_) return;
      auto location = res.header("Location");
      // Integer division accepts 300 to 399. The step needs the HTTP client to hand back the
      // redirect answer itself rather than follow it.
      if (res.status / 100 != 3 || location.empty()) {
        spdlog::warn("provider page refused the sign-in: {}", res.status);
        return;
      }
      // The browser goes on to the redirect address, where the game listens.
      platform::HttpRequest follow;
      follow.url = location;
      // The callback captures nothing, so it does not matter if this object is gone when the
      // answer comes.
      http_.send(std::move(follow), [](const platform::HttpResponse&) {});
    });
  }

  platform::HttpClient& http_;
  std::string email_;
  unsigned run_ = 0;
  // Callbacks hold this weakly, so it expires together with the page object. They must test it
  // before run_, which is a member and cannot be read once the object is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<SocialBrowser> makeSystemBrowser(platform::SystemBrowser& os) {
  return std::make_unique<SystemBrowserPage>(os);
}

std::unique_ptr<SocialBrowser> makeHttpProviderPage(platform::HttpClient& http) {
  return std::make_unique<HttpProviderPage>(http);
}

}  // namespace kop::account
