// The cloud service's request reading on arbitrary bytes: the JSON body as the routes take it, the fields
// they read, profile values against the key table, and form and query decoding.
#include <cstdint>
#include <string>

#include "account/cloud/profile_schema.h"
#include "cloud/http_json.h"
#include "cloud/http_message.h"

using namespace kop::cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  HttpRequest req;
  req.body = text;
  req.headers = {{"Authorization", text}};
  HttpResponse res;
  if (auto body = jsonObjectBody(req, res)) {
    for (const char* name : {"email", "password", "username", "refreshToken", "displayName", "code", "redirect_uri"})
      (void)field(*body, name);
    static const kop::account::ProfileLimits limits;
    for (const auto& [key, value] : body->items()) {
      (void)kop::account::checkProfileValue(key, value, limits);
      (void)kop::account::parseProfileInt(value);
    }
  } else if (res.status != 400) {
    std::abort();  // a refused body is always answered 400
  }
  (void)bearerToken(req);
  for (const auto& [key, value] : parseUrlEncoded(text)) req.params.emplace_back(key, value);
  (void)req.param("limit");
  (void)decodeUrlPath(text);
  return 0;
}
