/*
 * Mirrors this node's rooms and user counts to Redis and keeps a local copy of what the other
 * nodes published. The publish and withdraw calls change the own maps and the pending maps under
 * the mutex and wake the thread; loop then runs sync, which writes first and reads second. The
 * query methods answer from the local copy alone. The mutex is released during Redis traffic, and
 * the Redis client itself has no lock: it belongs to the caller in start until the thread begins,
 * then to the thread, and to stop after the join.
 */
#include "redis_directory.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kop::cluster {
namespace {

using net::wire::RoomEntry;
using net::wire::RoomList;

// Application "app", region "eu" and room "lobby" give "app\neu\nlobby". The part before the last
// newline is the realm key that remoteRooms looks up.
std::string roomField(const std::string& appId, const std::string& region, const std::string& name) {
  return appId + '\n' + region + '\n' + name;
}

// The entry travels in the wire's own checked encoding, behind one byte for the visible flag.
std::string encodeRoom(const RoomEntry& entry, bool visible) {
  net::wire::Bytes bytes;
  net::wire::encode(RoomList{false, {entry}}, bytes);
  std::string out(1, visible ? '1' : '0');
  out.append(bytes.begin(), bytes.end());
  return out;
}

// Rejects a value unless it holds the flag byte plus a message that decodes to a list of exactly
// one room, so a malformed entry yields nullopt instead of a half-filled room.
std::optional<net::ClusterRoom> decodeRoom(const std::string& value, const net::NodeAddress& node) {
  if (value.size() < 2) return std::nullopt;
  auto* data = reinterpret_cast<const uint8_t*>(value.data()) + 1;
  auto decoded = net::wire::decode({data, value.size() - 1}, net::wire::Dir::ToClient);
  auto* list = std::get_if<RoomList>(&decoded.message);
  if (!decoded.ok() || !list || list->rooms.size() != 1) return std::nullopt;
  return net::ClusterRoom{node, std::move(list->rooms.front()), value[0] == '1'};
}

// Missing, non-numeric or out-of-range text counts as 0, so a bad hash field cannot throw into the
// background thread.
int toInt(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// Turns a flattened HGETALL reply into a map: {"load", "3", "full", "0"} gives load=3 and full=0.
// A trailing field without a value is ignored.
std::map<std::string, std::string> pairs(const std::vector<std::string>& items) {
  std::map<std::string, std::string> out;
  for (size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
  return out;
}

}  // namespace

// The logger and the client are built from def_, not from the moved-from parameter, which relies
// on def_ being declared before them.
RedisDirectory::RedisDirectory(RedisDirectoryDef def)
    : def_(std::move(def)),
      log_(def_.logger ? def_.logger : spdlog::default_logger()),
      redis_(def_.redis, std::chrono::milliseconds(500)) {
  if (def_.nodeId.empty()) def_.nodeId = def_.advertise.host + ":" + std::to_string(def_.advertise.port);
}

RedisDirectory::~RedisDirectory() { stop(); }

bool RedisDirectory::start() {
  if (!redis_.ensureConnected()) {
    log_->error("cluster: Redis at {}:{} cannot be reached: {}", def_.redis.host, def_.redis.port, redis_.lastError());
    return false;
  }
  // The first sync runs on the caller's thread, before the background thread exists, so the client
  // still has a single user and a refused registration is reported to the caller.
  if (!sync(true)) {
    log_->error("cluster: registering node {} failed: {}", def_.nodeId, redis_.lastError());
    return false;
  }
  log_->info("cluster: node {} registered at Redis {}:{}, reachable at {}:{}", def_.nodeId, def_.redis.host,
             def_.redis.port, def_.advertise.host, def_.advertise.port);
  thread_ = std::thread([this] { loop(); });
  return true;
}

void RedisDirectory::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit stop, ends here.
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // The join must come before the commands below, because the client is not thread-safe and the
  // thread may be in the middle of a sync.
  if (thread_.joinable()) thread_.join();
  // The others forget this node now instead of waiting for its keys to expire.
  redis_.add({"SREM", key("nodes"), def_.nodeId});
  redis_.add({"DEL", key("node:" + def_.nodeId), key("rooms:" + def_.nodeId), key("users:" + def_.nodeId)});
  redis_.flush();
}

void RedisDirectory::setDraining(bool draining) {
  std::lock_guard lock(mutex_);
  draining_ = draining;
  // The draining flag is in neither pending map, so without a full rewrite writeOwn could skip it
  // until the next heartbeat. Nothing is woken here; the change goes out with the next refresh.
  rewriteAll_ = true;
}

void RedisDirectory::publishRoom(const std::string& appId, const std::string& region, const RoomEntry& entry,
                                 bool visible) {
  auto field = roomField(appId, region, entry.name);
  auto value = encodeRoom(entry, visible);
  std::lock_guard lock(mutex_);
  auto& own = ownRooms_[field];
  // An unchanged entry causes no Redis traffic. A new room starts as an empty string, which
  // differs from its encoding because that has at least the flag byte.
  if (own == value) return;
  own = value;
  // Pending entries are keyed by field, so several changes between two syncs collapse into the
  // latest one.
  pendingRooms_[field] = std::move(value);
  wake_.notify_all();
}

void RedisDirectory::withdrawRoom(const std::string& appId, const std::string& region, const std::string& name) {
  auto field = roomField(appId, region, name);
  std::lock_guard lock(mutex_);
  if (!ownRooms_.erase(field)) return;
  // The empty optional is kept as an entry because writeOwn turns it into an HDEL; leaving the
  // field out would leave the room listed.
  pendingRooms_[field] = std::nullopt;
  wake_.notify_all();
}

void RedisDirectory::publishUsers(const std::string& appId, int users) {
  std::lock_guard lock(mutex_);
  if (users > 0) {
    ownUsers_[appId] = users;
  } else {
    ownUsers_.erase(appId);
  }
  // Zero is queued too, although the own map drops it, so that writeOwn deletes the field in
  // Redis.
  pendingUsers_[appId] = users;
  wake_.notify_all();
}

std::vector<net::ClusterRoom> RedisDirectory::remoteRooms(const std::string& appId, const std::string& region) const {
  std::vector<net::ClusterRoom> out;
  const std::string realm = appId + '\n' + region;
  std::lock_guard lock(mutex_);
  for (const auto& [id, node] : others_) {
    auto it = node.rooms.find(realm);
    if (it != node.rooms.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

int RedisDirectory::remoteUsers(const std::string& appId) const {
  int sum = 0;
  std::lock_guard lock(mutex_);
  for (const auto& [id, node] : others_) {
    auto it = node.users.find(appId);
    if (it != node.users.end()) sum += it->second;
  }
  return sum;
}

// Picks the least loaded node that is neither full nor draining; on equal load the first by id
// wins. With 5 players here, a node with 3 is chosen since 3 + 1 < 5, while one with 4 is not.
// nullopt means the room stays here or, with mustMove, that no node can take it.
std::optional<net::NodeAddress> RedisDirectory::placement(bool mustMove) const {
  std::lock_guard lock(mutex_);
  int mine = 0;
  for (const auto& [app, n] : ownUsers_) mine += n;
  const Node* best = nullptr;
  for (const auto& [id, node] : others_)
    if (!node.draining && !node.full && (!best || node.load < best->load)) best = &node;
  // A full or draining node sends every new room away; otherwise only to a node that, with the creator moved
  // over, still has fewer players than this one (so equal nodes do not hand a creator back and forth).
  if (best && (mustMove || draining_ || best->load + 1 < mine)) return best->address;
  return std::nullopt;
}

// The number grows when a sync finds the other nodes changed or drops them as stale, so comparing
// two values shows whether the remote state moved on.
uint64_t RedisDirectory::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

RedisDirectory::Stats RedisDirectory::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void RedisDirectory::loop() {
  using clock = std::chrono::steady_clock;
  auto nextHeartbeat = clock::now() + std::chrono::duration<double>(def_.heartbeatSeconds);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The wait has no predicate: a wake-up, a timeout or a spurious return all lead to a sync. A
    // notification sent while a sync is running is not remembered, but its change is picked up
    // after at most one refresh interval.
    wake_.wait_for(lock, std::chrono::duration<double>(def_.refreshSeconds));
    if (stopping_) break;
    // sync takes the same non-recursive mutex and blocks on Redis, so the lock must be released
    // around it.
    lock.unlock();
    bool heartbeat = clock::now() >= nextHeartbeat;
    if (heartbeat) nextHeartbeat = clock::now() + std::chrono::duration<double>(def_.heartbeatSeconds);
    sync(heartbeat);
    lock.lock();
  }
}

bool RedisDirectory::sync(bool heartbeat) {
  auto started = std::chrono::steady_clock::now();
  // If the write fails the read is skipped, and the whole sync counts as failed.
  bool ok = writeOwn(heartbeat) && readOthers();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::lock_guard lock(mutex_);
  stats_.lastSyncMs = ms;
  // Counts sync calls, failed ones included; one sync can flush to Redis several times.
  ++stats_.roundTrips;
  if (ok) {
    // Logging only when the state flips keeps a long outage from writing a line per refresh.
    if (!stats_.reachable) log_->info("cluster: Redis reachable");
    stats_.reachable = true;
    lastGood_ = std::chrono::steady_clock::now();
    return true;
  }
  ++stats_.failures;
  if (stats_.reachable) log_->warn("cluster: Redis lost: {}", redis_.lastError());
  stats_.reachable = false;
  // Also set when just the read failed: the connection may have gone to a Redis that lost this
  // node's keys, so the next write sends everything.
  rewriteAll_ = true;
  // Without Redis the others' state cannot be checked; past the expiry it is as stale as a dead node's.
  if (!others_.empty() &&
      std::chrono::steady_clock::now() - lastGood_ > std::chrono::duration<double>(def_.expirySeconds)) {
    others_.clear();
    ++generation_;
  }
  return false;
}

// Takes a snapshot under the lock and sends it after releasing it, so publishers do not wait on
// Redis. Between heartbeats nothing is sent unless something changed.
bool RedisDirectory::writeOwn(bool heartbeat) {
  std::map<std::string, std::optional<std::string>> rooms;
  std::map<std::string, int> users;
  bool full = false, draining = false;
  int load = 0;
  size_t roomCount = 0;
  {
    std::lock_guard lock(mutex_);
    full = rewriteAll_;
    rewriteAll_ = false;
    if (full) {
      // The own maps already contain the pending edits, since both are updated under one lock.
      // That is why the pending maps can be cleared below in this case too.
      for (const auto& [field, value] : ownRooms_) rooms[field] = value;
      users = ownUsers_;
    } else {
      rooms.swap(pendingRooms_);
      users.swap(pendingUsers_);
    }
    pendingRooms_.clear();
    pendingUsers_.clear();
    draining = draining_;
    for (const auto& [app, n] : ownUsers_) load += n;
    roomCount = ownRooms_.size();
  }
  const bool changed = full || !rooms.empty() || !users.empty();
  if (!changed && !heartbeat) return true;
  const std::string nodeKey = key("node:" + def_.nodeId), roomsKey = key("rooms:" + def_.nodeId),
                    usersKey = key("users:" + def_.nodeId);
  // Removes fields left over from rooms or users that ended while Redis was unreachable; it must
  // precede the HSETs, which would otherwise be wiped.
  if (full) redis_.add({"DEL", roomsKey, usersKey});
  for (const auto& [field, value] : rooms) {
    if (value) {
      redis_.add({"HSET", roomsKey, field, *value});
    } else {
      redis_.add({"HDEL", roomsKey, field});
    }
  }
  for (const auto& [app, n] : users) {
    if (n > 0) {
      redis_.add({"HSET", usersKey, app, std::to_string(n)});
    } else {
      redis_.add({"HDEL", usersKey, app});
    }
  }
  redis_.add({"HSET", nodeKey, "host", def_.advertise.host, "port", std::to_string(def_.advertise.port), "load",
              std::to_string(load), "rooms", std::to_string(roomCount), "full",
              !def_.holdsRooms || (def_.maxRooms > 0 && roomCount >= size_t(def_.maxRooms)) ? "1" : "0", "draining",
              draining ? "1" : "0"});
  // A bare heartbeat leaves rev alone, so the other nodes renew their view without fetching the
  // rooms and users again.
  if (changed) redis_.add({"HINCRBY", nodeKey, "rev", "1"});
  const std::string ttl = std::to_string(static_cast<long long>(def_.expirySeconds * 1000));
  // Has to follow the writes: PEXPIRE does nothing on a missing key, and a key recreated after DEL
  // has no expiry. An expirySeconds of 5 is sent as "5000".
  for (const auto& k : {nodeKey, roomsKey, usersKey}) redis_.add({"PEXPIRE", k, ttl});
  // Repeated with each write because another node removes the id once it sees the node key
  // expired; this brings a node back after a pause.
  redis_.add({"SADD", key("nodes"), def_.nodeId});
  auto replies = redis_.flush();
  // An error reply does not make flush fail, so the replies are searched for one here.
  const bool refused =
      replies && std::any_of(replies->begin(), replies->end(), [](const RedisReply& r) { return r.error; });
  if (!replies || refused) {
    std::lock_guard lock(mutex_);
    rewriteAll_ = true;  // what was taken from the queue is sent whole next time
    return false;
  }
  return true;
}

// Reads the member ids, then each node's small hash, and fetches rooms and users just for nodes
// whose rev differs from the known one. The result is built aside and swapped in at the end, so a
// failure on the way leaves the previous view in place.
bool RedisDirectory::readOthers() {
  auto members = redis_.run({"SMEMBERS", key("nodes")});
  if (!members || members->error) return false;
  std::vector<std::string> ids;
  for (const auto& id : members->items)
    if (id != def_.nodeId) ids.push_back(id);
  for (const auto& id : ids) redis_.add({"HGETALL", key("node:" + id)});
  auto heads = redis_.flush();
  if (!heads) return false;

  std::map<std::string, Node> known;
  {
    std::lock_guard lock(mutex_);
    // A copy, so the rooms and users moved out of it below stay available to callers reading
    // others_ meanwhile.
    known = others_;
  }
  std::map<std::string, Node> next;
  std::vector<std::string> reread;
  for (size_t i = 0; i < ids.size(); ++i) {
    auto fields = pairs((*heads)[i].items);
    if (fields.empty()) {
      // Expired: the node stopped renewing its heartbeat. Anyone may tidy the set.
      redis_.add({"SREM", key("nodes"), ids[i]});
      continue;
    }
    Node node;
    node.address = {fields["host"], static_cast<uint16_t>(toInt(fields["port"]))};
    node.load = toInt(fields["load"]);
    node.full = fields["full"] == "1";
    node.draining = fields["draining"] == "1";
    node.rev = fields["rev"];
    auto old = known.find(ids[i]);
    // Same rev: the rooms and users already decoded are reused, while address, load and flags come
    // from the fresh hash.
    if (old != known.end() && old->second.rev == node.rev) {
      node.rooms = std::move(old->second.rooms);
      node.users = std::move(old->second.users);
    } else {
      reread.push_back(ids[i]);
    }
    next[ids[i]] = std::move(node);
  }
  for (const auto& id : reread) {
    redis_.add({"HGETALL", key("rooms:" + id)});
    redis_.add({"HGETALL", key("users:" + id)});
  }
  auto bodies = redis_.flush();
  if (!bodies) return false;
  size_t at = 0;
  for (const auto& id : reread) {
    Node& node = next[id];
    for (const auto& [field, value] : pairs((*bodies)[at].items))
      if (auto room = decodeRoom(value, node.address))
        node.rooms[field.substr(0, field.rfind('\n'))].push_back(std::move(*room));
    for (const auto& [app, n] : pairs((*bodies)[at + 1].items)) node.users[app] = toInt(n);
    at += 2;
  }

  std::lock_guard lock(mutex_);
  // Equal sizes can hide one node replaced by another, so the loop also looks up each id and
  // compares the values placement uses.
  bool changed = next.size() != others_.size() || !reread.empty();
  for (const auto& [id, node] : next) {
    auto it = others_.find(id);
    if (it == others_.end() || it->second.load != node.load || it->second.full != node.full ||
        it->second.draining != node.draining)
      changed = true;
  }
  // Swapped under the lock in one step, so a query sees either the old view or the new one, not a
  // mixture.
  others_ = std::move(next);
  stats_.liveNodes = others_.size() + 1;
  stats_.remoteRooms = 0;
  for (const auto& [id, node] : others_)
    for (const auto& [realm, rooms] : node.rooms) stats_.remoteRooms += rooms.size();
  if (changed) ++generation_;
  return true;
}

}  // namespace kop::cluster
