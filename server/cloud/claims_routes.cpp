// The golden-box claim service: a code handed to a signed-in player, the claim form that takes it once, and
// the list of claims for the operator (loopback only).
#include <algorithm>
#include <cctype>
#include <chrono>

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "auth_service.h"
#include "browser_forms.h"
#include "claims_store.h"
#include "http_json.h"
#include "page_layout.h"
#include "routes.h"
#include "secrets.h"

namespace kop::cloud {
namespace {

constexpr std::string_view kCodeSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kCodeLength = 5;
constexpr int kCodeDraws = 8;  // a digest already known is drawn again, this many times at most

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What is kept of a code: bound to the e-mail address it was handed to, so a code alone (or a guessed one)
// claims nothing without that address.
std::string codeDigest(const std::string& email, const std::string& code) {
  return tokenDigest(lowerAscii(email) + "\n" + code);
}

bool wellFormedCode(const std::string& code) {
  return code.size() == kCodeLength &&
         std::all_of(code.begin(), code.end(), [](char c) { return kCodeSymbols.find(c) != std::string_view::npos; });
}

bool fromLoopback(const HttpRequest& req) {
  const auto& a = req.remoteAddress;
  return a == "127.0.0.1" || a == "::1" || a.rfind("::ffff:127.0.0.1", 0) == 0;
}

Page formPage(const std::string& code, const std::string& email, Html problem = {}) {
  Html fields = field(FieldSpec("E-mail address", std::string(kClaimFieldEmail), "email", "email").withValue(email));
  fields += field(FieldSpec("Platform", std::string(kClaimFieldPlatform), "text", "off").withValue("Mobile"));
  fields += field(FieldSpec("Claim code", std::string(kClaimFieldCode), "text", "off")
                      .withValue(code)
                      .withHint("The five letters and digits shown in the game."));
  return {"Golden box claim",
          problem + paragraph("Send this form once to claim your golden box prize.") +
              postForm(std::string(kClaimFormPath), fields, "Claim"),
          problem.empty() ? PageTone::Plain : PageTone::Error};
}

}  // namespace

void addClaimRoutes(HttpServer& server, AuthService& auth, ClaimsStore& store) {
  // A code for the signed-in player who touched the golden box; only its digest is kept and it is never logged.
  server.post(std::string(kClaimFormPath) + "/codes", [&auth, &store](const HttpRequest& req, HttpResponse& res) {
    auto who = auth.authenticate(bearerToken(req));
    if (!who.ok()) return sendError(res, who.error());
    for (int attempt = 0; attempt < kCodeDraws; ++attempt) {
      std::string code(kCodeLength, ' ');
      for (auto& c : code) c = kCodeSymbols[randombytes_uniform(static_cast<std::uint32_t>(kCodeSymbols.size()))];
      if (store.addCode(codeDigest(who.value().email, code), who.value().id, lowerAscii(who.value().email),
                        unixNow())) {
        spdlog::info("golden box: claim code handed to account {}", who.value().id);
        return sendJson(res, 201, {{"code", code}});
      }
    }
    sendError(res, failure(500, "storage_error", "No claim code could be kept."));
  });

  server.get(std::string(kClaimFormPath), [](const HttpRequest& req, HttpResponse& res) {
    const std::string code = req.param("code");
    sendPage(res, 200, formPage(wellFormedCode(code) ? code : std::string(), req.param("email")));
  });

  server.post(std::string(kClaimFormPath), [&store](const HttpRequest& req, HttpResponse& res) {
    const std::string email = req.param(kClaimFieldEmail);
    const std::string platform = req.param(kClaimFieldPlatform).substr(0, 32);
    std::string code = req.param(kClaimFieldCode);
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto refuse = [&](int status, const char* message) {
      sendPage(res, status, formPage({}, email.substr(0, 254), notice(PageTone::Error, message)));
    };
    if (email.empty() || email.size() > 254 || !wellFormedCode(code))
      return refuse(400, "Please give your e-mail address and the five-symbol claim code shown in the game.");
    ClaimOutcome outcome;
    try {
      outcome = store.claim(codeDigest(email, code), {lowerAscii(email), platform, unixNow()});
    } catch (const std::exception& e) {
      spdlog::error("golden box claim not stored: {}", e.what());
      return refuse(500, "The claim could not be stored. Please try again later.");
    }
    switch (outcome) {
      case ClaimOutcome::Stored:
        return sendPage(res, 200,
                        {"Golden box claimed", notice(PageTone::Success, "Your claim has been received. Thank you!"),
                         PageTone::Success});
      case ClaimOutcome::AlreadyClaimed:
        return refuse(409, "This claim code has already been used.");
      case ClaimOutcome::UnknownCode:
        return refuse(404, "This claim code is not known for this e-mail address.");
    }
  });

  // The operator's list; the codes themselves are not kept, so they cannot be shown.
  server.get(std::string(kClaimFormPath) + "/list", [&store](const HttpRequest& req, HttpResponse& res) {
    if (!fromLoopback(req))
      return sendError(res, failure(403, "forbidden", "The claim list is shown on this machine only."));
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : store.claims())
      out.push_back({{"email", c.email}, {"platform", c.platform}, {"claimedAt", c.claimedAt}});
    sendJson(res, 200, out);
  });
}

}  // namespace kop::cloud
