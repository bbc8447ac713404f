#pragma once
// GET /feeds/<file name>: the files of a FeedFolder over the cloud service's HTTP server. Answers carry the
// ETag; a request whose If-None-Match names the current one gets 304 with no body.
#include "cloud/http_server.h"
#include "feed_folder.h"

namespace kop::feeds {

// `folder` must outlive the server.
void addFeedRoutes(cloud::HttpServer& server, FeedFolder& folder);

// True when an If-None-Match header value ("*", or a list of entity tags, weak ones included) matches `etag`.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace kop::feeds
