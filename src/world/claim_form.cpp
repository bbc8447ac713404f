/*
 * Works out the claim form's address and makes the two requests of a claim: one fetches a code,
 * the other hands in the form with it. Both build on claimFormUrl and report through a `done`
 * callback, with an empty code or false for failure. When a precondition fails, `done` runs before
 * the function returns, so callers must be ready for that.
 */
#include "world/claim_form.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "client/context.h"
#include "core/url_encode.h"
#include "platform/os.h"

namespace kop::world {

std::string claimFormUrl(client::ClientContext& ctx) {
  std::string url = ctx.settings().value("goldenBoxFormUrl");
  if (url.empty()) {
    // Trailing slashes are stripped so that the path appended below does not start with a double
    // one. With no cloud address either, the result stays empty, which callers read as "no
    // service".
    url = account::accountServices(ctx).settings.cloudUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!url.empty()) url += "/claims/goldenbox";
  }
  return url;
}

// The two player values are encoded because a raw '&' would start a new field and a raw '+' would
// read back as a space.
std::string claimFormBody(const std::string& email, const std::string& code) {
  return std::string(kClaimFieldEmail) + "=" + urlEncode(email) + "&" + kClaimFieldPlatform + "=" + kClaimPlatform +
         "&" + kClaimFieldCode + "=" + urlEncode(code);
}

void requestClaimCode(client::ClientContext& ctx, std::function<void(const std::string&)> done) {
  auto& services = account::accountServices(ctx);
  const std::string token = services.auth ? services.auth->sessionToken() : std::string();
  const std::string url = claimFormUrl(ctx);
  if (!services.http || token.empty() || url.empty()) {
    ctx.log().warn("golden box: no claim service for this session; no code");
    done({});
    return;
  }
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url + "/codes";
  req.headers.push_back({"Authorization", "Bearer " + token});
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = "{}";
  // The callback keeps the log by pointer, so the log must live until the answer is handled.
  auto* log = &ctx.log();
  services.http->send(std::move(req), [done = std::move(done), log](const platform::HttpResponse& res) {
    // With exceptions switched off, malformed JSON gives a discarded value that fails is_object()
    // and ends as an empty code.
    auto body = nlohmann::json::parse(res.body, nullptr, false);
    if (!res.success() || !body.is_object() || !body.contains("code") || !body["code"].is_string()) {
      log->error("golden box: no claim code ({})", res.answered() ? std::to_string(res.status) : res.error);
      done({});
      return;
    }
    done(body["code"].get<std::string>());
  });
}

void sendClaimForm(client::ClientContext& ctx, const std::string& email, const std::string& code,
                   std::function<void(bool)> done) {
  const std::string url = claimFormUrl(ctx);
  if (!ctx.headless()) {
    // The player sees the form filled in and sends it from the browser.
    const bool opened = ctx.os().openUrl(url + "?" + claimFormBody(email, code));
    if (!opened) ctx.log().error("golden box: the claim form could not be opened");
    // True here means only that the browser was opened, not that the form was sent.
    done(opened);
    return;
  }
  auto& services = account::accountServices(ctx);
  if (!services.http || url.empty()) {
    ctx.log().error("golden box: no claim form to post to");
    done(false);
    return;
  }
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  req.body = claimFormBody(email, code);
  auto* log = &ctx.log();
  services.http->send(std::move(req), [done = std::move(done), log](const platform::HttpResponse& res) {
    if (!res.success()) {
      log->error("golden box: claim form refused ({})", res.answered() ? std::to_string(res.status) : res.error);
      done(false);
      return;
    }
    log->info("Post Request Complete!");
    done(true);
  });
}

}  // namespace kop::world
