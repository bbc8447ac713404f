#pragma once
// The golden-box claim over HTTP, on the claiming player's client: a one-time code from the cloud service
// for the signed-in account (`POST <form>/codes` with the session's bearer token), then the claim form
// (`POST <form>`, URL-encoded: the e-mail address, "Mobile", the code). A graphical client opens the form,
// filled in, in the system browser instead of posting it. The code is never logged.
//
// The form's address is the deployment setting "goldenBoxFormUrl", else the cloud service's own
// "/claims/goldenbox".
#include <functional>
#include <string>

namespace kop::client {
class ClientContext;
}

namespace kop::world {

inline constexpr const char* kClaimFieldEmail = "entry.46875247";
inline constexpr const char* kClaimFieldPlatform = "entry.1908782030";
inline constexpr const char* kClaimFieldCode = "entry.1128254389";
inline constexpr const char* kClaimPlatform = "Mobile";

std::string claimFormUrl(client::ClientContext& ctx);
// The URL-encoded body of the form.
std::string claimFormBody(const std::string& email, const std::string& code);

// `done(code)`: the code, or "" when none could be had (no cloud service, not signed in, an error: logged).
void requestClaimCode(client::ClientContext& ctx, std::function<void(const std::string& code)> done);
// `done(ok)`: the form was taken (posted and answered 2xx, or handed to the system browser).
void sendClaimForm(client::ClientContext& ctx, const std::string& email, const std::string& code,
                   std::function<void(bool ok)> done);

}  // namespace kop::world
