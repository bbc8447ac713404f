#pragma once
// Turns an HTTP answer of the cloud service into a CloudError (its JSON error body
// {"error": {"code", "message"}}, a Retry-After header, or the transport failure).
#include "platform/cloud.h"
#include "platform/http.h"

namespace kop::account {

platform::CloudError cloudErrorFrom(const platform::HttpResponse& response);
platform::CloudError makeCloudError(std::string code, std::string message);

}  // namespace kop::account
