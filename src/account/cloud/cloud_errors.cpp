/*
 * Gives failures from different sources one shape. cloudErrorFrom takes the first that applies of
 * a transport failure, the service's JSON error object and the bare HTTP status, and builds the
 * error through makeCloudError, so the kind follows from the code by a single table.
 */
#include "account/cloud/cloud_errors.h"

#include <array>
#include <utility>

namespace kop::platform {

// The match is exact, including letter case. Several codes may share one kind, and a code outside
// the table, such as "http_500", gives Other while CloudError::code still carries the text.
CloudErrorKind cloudErrorKind(std::string_view code) {
  using K = CloudErrorKind;
  static constexpr std::array<std::pair<std::string_view, K>, 23> kCodes{{
      {"network", K::Network},
      {"invalid_email", K::InvalidEmail},
      {"user_not_found", K::UserNotFound},
      {"missing_email", K::MissingEmail},
      {"email_in_use", K::EmailAlreadyInUse},
      {"wrong_password", K::WrongPassword},
      {"missing_password", K::MissingPassword},
      {"weak_password", K::WeakPassword},
      {"too_many_attempts", K::TooManyAttempts},
      {"social_proof_required", K::SocialProofRequired},
      {"invalid_proof", K::SocialProofRequired},
      {"proof_mismatch", K::SocialProofRequired},
      {"missing_token", K::NotSignedIn},
      {"invalid_token", K::NotSignedIn},
      {"token_expired", K::NotSignedIn},
      {"forbidden", K::Forbidden},
      {"unknown_key", K::BadValue},
      {"wrong_type", K::BadValue},
      {"too_large", K::BadValue},
      {"invalid_credentials", K::InvalidCredentials},
      {"not_confirmed", K::NotConfirmed},
      {"invalid_code", K::InvalidCode},
      {"conflict", K::Conflict},
  }};
  for (const auto& [name, kind] : kCodes)
    if (name == code) return kind;
  return K::Other;
}

}  // namespace kop::platform

namespace kop::account {

platform::CloudError makeCloudError(std::string code, std::string message) {
  platform::CloudError e;
  // The lookup must come before the next line moves the text out of `code`.
  e.kind = platform::cloudErrorKind(code);
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

platform::CloudError cloudErrorFrom(const platform::HttpResponse& response) {
  if (!response.answered()) return makeCloudError("network", response.error.empty() ? "No answer." : response.error);
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  platform::CloudError e;
  if (body.is_object() && body.contains("error") && body["error"].is_object()) {
    const auto& err = body["error"];
    e = makeCloudError(err.value("code", std::string("server_error")), err.value("message", std::string()));
  } else {
    // Reached when the body is not the expected JSON: a 502 with an HTML page becomes "http_502".
    e = makeCloudError("http_" + std::to_string(response.status),
                       "The service answered " + std::to_string(response.status) + ".");
  }
  auto retry = response.header("Retry-After");
  // Read for both body forms, as decimal seconds: "30" gives 30, and text that does not start with
  // a number gives 0.
  if (!retry.empty()) e.retryAfterSeconds = std::strtoll(retry.c_str(), nullptr, 10);
  return e;
}

}  // namespace kop::account
