/*
 * Turns the outcome of FeedFolder::read into an HTTP answer. The route handler maps each failure
 * to a JSON error body; for a good file it sets the caching headers, then lets etagMatches choose
 * between an empty 304 and the full content.
 */
#include "feed_routes.h"

#include <nlohmann/json.hpp>

namespace kop::feeds {
namespace {

void sendFeedError(cloud::HttpResponse& res, int status, const char* code, const char* message) {
  res.status = status;
  res.setContent(nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump(),
                 "application/json; charset=utf-8");
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    auto comma = ifNoneMatch.find(',');
    // Without a comma, find returns npos and substr takes the rest. For W/"a", "b" the passes see
    // W/"a" and then "b", each stripped of blanks before it is compared.
    auto item = trimmed(ifNoneMatch.substr(0, comma));
    if (item == "*") return true;
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);  // If-None-Match compares weakly
    if (!item.empty() && item == etag) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

void addFeedRoutes(cloud::HttpServer& server, FeedFolder& folder) {
  server.get("/feeds/([^/]+)", [&folder](const cloud::HttpRequest& req, cloud::HttpResponse& res) {
    auto file = folder.read(req.matches.at(1));
    switch (file.status) {
      case FeedStatus::Ok:
        break;
      // A refused name gets the same 404 as a missing file, so the client cannot tell the two
      // apart.
      case FeedStatus::BadName:
      case FeedStatus::NotFound:
        return sendFeedError(res, 404, "not_found", "There is no feed of that name.");
      case FeedStatus::TooLarge:
        return sendFeedError(res, 500, "feed_too_large", "The feed file is larger than this service serves.");
      case FeedStatus::Unreadable:
        return sendFeedError(res, 500, "feed_unreadable", "The feed file could not be read.");
    }
    // These headers are set ahead of the If-None-Match test so that the 304 carries them as well
    // as the 200.
    res.setHeader("ETag", file.etag);
    // Clients revalidate every time; the ETag keeps that to a 304 when nothing changed.
    res.setHeader("Cache-Control", "no-cache");
    res.setHeader("X-Content-Type-Options", "nosniff");
    if (etagMatches(req.header("If-None-Match"), file.etag)) {
      res.status = 304;
      return;
    }
    res.status = 200;
    res.setContent(*file.body, file.contentType);
  });
}

}  // namespace kop::feeds
