#pragma once
// One blocking connection to Redis (hiredis) with pipelining: commands are queued with `add` and their
// replies read together by `flush`, one round trip for a whole batch. Not thread-safe: one user at a time.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace kop::cluster {

// "redis://HOST:PORT" (the port may be left out: 6379). nullopt when it is not such an address.
struct RedisAddress {
  std::string host;
  int port = 6379;
  std::string password;  // AUTH after connecting when set; from the environment, never from an address
};
std::optional<RedisAddress> parseRedisUrl(const std::string& url);

// A reply, flattened: a string or integer is one item; an array is its items; nil is an empty string with
// `nil` set. Enough for the hashes, sets and counters the directory uses.
struct RedisReply {
  bool error = false;
  bool nil = false;
  long long integer = 0;
  std::string text;                // status, error or bulk string
  std::vector<std::string> items;  // arrays (HGETALL: field, value, field, value...)
};

class RedisClient {
 public:
  RedisClient(RedisAddress address, std::chrono::milliseconds timeout);
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // Connects when not connected. False (and the reason in lastError()) when Redis cannot be reached.
  bool ensureConnected();
  bool connected() const { return ctx_ != nullptr; }

  void add(std::vector<std::string> command);
  // Sends every queued command and reads their replies in order. nullopt when the connection failed (it is
  // closed; the next ensureConnected() opens a new one); an error reply of one command is in its reply.
  std::optional<std::vector<RedisReply>> flush();
  // One command on its own.
  std::optional<RedisReply> run(std::vector<std::string> command);

  const std::string& lastError() const { return lastError_; }

 private:
  void drop(const std::string& why);

  RedisAddress address_;
  std::chrono::milliseconds timeout_;
  redisContext* ctx_ = nullptr;
  std::vector<std::vector<std::string>> queued_;
  std::string lastError_;
};

}  // namespace kop::cluster
