/*
 * Speaks to Redis over one hiredis context that is opened lazily and thrown away on a transport
 * failure. Commands collect in a queue until flush connects if needed, writes them as one pipeline
 * and turns the hiredis replies into plain copies, in the same order. A failed step goes through
 * drop, which keeps the reason and leaves no context, so the next use starts with a fresh
 * connection and a new AUTH.
 */
#include "redis_client.h"

#include <hiredis/hiredis.h>

#include <charconv>

namespace kop::cluster {

std::optional<RedisAddress> parseRedisUrl(const std::string& url) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  if (auto slash = rest.find('/'); slash != std::string::npos) rest = rest.substr(0, slash);
  if (rest.find('@') != std::string::npos) return std::nullopt;  // credentials belong in the environment
  RedisAddress a;
  auto colon = rest.rfind(':');
  a.host = rest.substr(0, colon);
  if (colon != std::string::npos) {
    auto digits = rest.substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), a.port);
    // The end check rejects trailing characters: "63x" parses as 63 but stops before the x. An
    // empty port fails through ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || a.port < 1 || a.port > 65535) return std::nullopt;
  }
  if (a.host.empty()) return std::nullopt;
  return a;
}

RedisClient::RedisClient(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

RedisClient::~RedisClient() {
  if (ctx_) redisFree(ctx_);
}

// The reason is copied before the context is freed, and the pointer is nulled so that neither
// ensureConnected nor the destructor touches the freed context.
void RedisClient::drop(const std::string& why) {
  lastError_ = why;
  if (ctx_) redisFree(ctx_);
  ctx_ = nullptr;
}

bool RedisClient::ensureConnected() {
  if (ctx_) return true;
  // Splits milliseconds into whole seconds and leftover microseconds: 1500 ms becomes 1 s and
  // 500000 us.
  timeval tv{static_cast<time_t>(timeout_.count() / 1000), static_cast<suseconds_t>((timeout_.count() % 1000) * 1000)};
  ctx_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, tv);
  // hiredis reports failure either as a null pointer or as a context with err set; the latter
  // still has to be freed, which drop does.
  if (!ctx_ || ctx_->err) {
    drop(ctx_ ? ctx_->errstr : "out of memory");
    return false;
  }
  redisSetTimeout(ctx_, tv);  // a Redis that hangs fails the round trip instead of the node
  if (!address_.password.empty()) {
    const char* argv[] = {"AUTH", address_.password.c_str()};
    // Explicit lengths let a password with spaces or zero bytes arrive unchanged.
    const size_t lengths[] = {4, address_.password.size()};
    auto* reply = static_cast<redisReply*>(redisCommandArgv(ctx_, 2, argv, lengths));
    const bool ok = reply && reply->type != REDIS_REPLY_ERROR;
    if (reply) freeReplyObject(reply);
    if (!ok) {
      drop("Redis refused the password");  // its reply is not repeated: it may echo what was sent
      return false;
    }
  }
  return true;
}

void RedisClient::add(std::vector<std::string> command) { queued_.push_back(std::move(command)); }

namespace {

// Copies the bytes out, so the caller may free the hiredis reply right afterwards.
RedisReply flatten(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_ERROR:
      out.error = true;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_STRING:
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.integer = r->integer;
      break;
    case REDIS_REPLY_NIL:
      out.nil = true;
      break;
    case REDIS_REPLY_ARRAY:
      for (size_t i = 0; i < r->elements; ++i) {
        const redisReply* e = r->element[i];
        // Integers become decimal text, and element types without a text form here become empty
        // strings, so positions stay intact for field/value pairs.
        out.items.emplace_back(e->type == REDIS_REPLY_STRING || e->type == REDIS_REPLY_STATUS
                                   ? std::string(e->str, e->len)
                               : e->type == REDIS_REPLY_INTEGER ? std::to_string(e->integer)
                                                                : std::string());
      }
      break;
    default:
      break;
  }
  return out;
}

}  // namespace

std::optional<std::vector<RedisReply>> RedisClient::flush() {
  // The queue is emptied before connecting, so a failed flush discards its commands; the caller
  // has to queue them again.
  auto commands = std::move(queued_);
  queued_.clear();
  if (!ensureConnected()) return std::nullopt;
  for (const auto& c : commands) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& part : c) {
      argv.push_back(part.data());
      lengths.push_back(part.size());
    }
    // This only appends to hiredis's output buffer; the first redisGetReply below sends it.
    if (redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK) {
      drop(ctx_->errstr);
      return std::nullopt;
    }
  }
  std::vector<RedisReply> replies;
  replies.reserve(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    // One reply is read per command. After a failure the remaining replies can no longer be
    // matched to commands, so the connection is dropped.
    if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) {
      drop(ctx_->errstr[0] ? ctx_->errstr : "connection lost");
      return std::nullopt;
    }
    replies.push_back(flatten(static_cast<redisReply*>(raw)));
    freeReplyObject(raw);
    if (replies.back().error) lastError_ = replies.back().text;
  }
  return replies;
}

// Shares the queue with add and returns the first reply, so the queue must be empty beforehand or
// the answer belongs to an earlier command.
std::optional<RedisReply> RedisClient::run(std::vector<std::string> command) {
  add(std::move(command));
  auto replies = flush();
  if (!replies || replies->empty()) return std::nullopt;
  return std::move(replies->front());
}

}  // namespace kop::cluster
