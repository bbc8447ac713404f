// The in-process directory of a server's workers.
#include "net/service/worker_directory.h"

#include <cassert>

namespace kop::net {
namespace {

std::string nameKey(const std::string& appId, const std::string& region, const std::string& name) {
  return appId + '\n' + region + '\n' + name;
}

}  // namespace

WorkerDirectory::WorkerDirectory(WorkerDirectoryDef def) : def_(std::move(def)) {
  assert(def_.workers >= 1);
  for (size_t i = 0; i <= def_.workers; ++i) {
    shared_.push_back(std::make_unique<Shared>());
    shared_.back()->holdsRooms = i < def_.workers;
    nodes_.push_back(std::make_shared<WorkerNode>(*this, i));
  }
}

WorkerDirectory::~WorkerDirectory() = default;

std::shared_ptr<WorkerNode> WorkerDirectory::node(size_t i) const {
  assert(i < nodes_.size());
  return nodes_[i];
}

void WorkerDirectory::setAddress(size_t i, NodeAddress address) {
  assert(i < shared_.size());
  shared_[i]->address = std::move(address);
}

void WorkerNode::shareRooms() {
  auto& d = directory_;
  auto table = std::make_shared<const WorkerDirectory::RoomTable>(own_);
  std::lock_guard lock(d.mutex_);
  d.shared_[index_]->rooms = std::move(table);
  d.version_.fetch_add(1);
  dirty_ = false;
}

void WorkerNode::sync() {
  if (dirty_) shareRooms();  // one copy per turn with changes
  forgetLateArrivals();
  if (directory_.version_.load() == others_.version) return;
  Others others = readOthers();
  if (others.rooms != others_.rooms) ++generation_;
  others_ = std::move(others);
}

WorkerNode::Others WorkerNode::readOthers() const {
  auto& d = directory_;
  Others out;
  std::lock_guard lock(d.mutex_);
  out.version = d.version_.load();
  for (size_t i = 0; i < d.shared_.size(); ++i) {
    if (i == index_) continue;
    out.rooms.push_back(d.shared_[i]->rooms);
    for (const auto& [app, n] : d.shared_[i]->users) out.users[app] += n;
  }
  return out;
}

WorkerNode::Others WorkerNode::othersNow() const {
  return directory_.version_.load() == others_.version ? others_ : readOthers();
}

// A creator placed here that never came (it gave up, or its connection failed) stops counting after a while.
void WorkerNode::forgetLateArrivals() {
  auto& expected = directory_.shared_[index_]->expected;
  const int now = expected.load();
  const auto at = std::chrono::steady_clock::now();
  if (now == 0 || now != expectedSeen_) {
    expectedSeen_ = now;
    expectedSince_ = at;
  } else if (at - expectedSince_ > kArrivalWait) {
    expected.fetch_sub(now);
    expectedSeen_ = 0;
  }
}

void WorkerNode::publishRoom(const std::string& appId, const std::string& region, const wire::RoomEntry& entry,
                             bool visible) {
  auto& rooms = own_[appId + '\n' + region];
  auto [it, fresh] = rooms.try_emplace(entry.name);
  it->second = ClusterRoom{directory_.shared_[index_]->address, entry, visible};
  dirty_ = true;
  if (!fresh) return;
  // A new room is shared at once: its creator is told it is in before this turn ends, and may pass its name
  // on to players who ask another node for it straight away.
  shareRooms();
  auto& self = *directory_.shared_[index_];
  // A new room is a placed creator arriving (or one made here, which was never expected: the floor holds).
  int expected = self.expected.load();
  while (expected > 0 && !self.expected.compare_exchange_weak(expected, expected - 1)) {
  }
}

void WorkerNode::withdrawRoom(const std::string& appId, const std::string& region, const std::string& name) {
  auto realm = own_.find(appId + '\n' + region);
  if (realm != own_.end() && realm->second.erase(name)) {
    if (realm->second.empty()) own_.erase(realm);
    dirty_ = true;
  }
  std::lock_guard lock(directory_.mutex_);
  directory_.names_.erase(nameKey(appId, region, name));
}

std::optional<JoinError> WorkerNode::claimRoom(const std::string& appId, const std::string& region,
                                               const std::string& name) {
  auto& d = directory_;
  std::lock_guard lock(d.mutex_);
  if (d.def_.maxRooms > 0 && d.names_.size() >= size_t(d.def_.maxRooms)) return JoinError::ServerFull;
  if (!d.names_.insert(nameKey(appId, region, name)).second) return JoinError::NameTaken;
  return std::nullopt;
}

// Shared at once, not at the next turn: a player redirected from here reconnects to another node within a
// round trip, and must not count on both against the user limit.
void WorkerNode::publishUsers(const std::string& appId, int users) {
  auto& d = directory_;
  int& mine = ownUsers_[appId];
  d.shared_[index_]->load.fetch_add(users - mine);
  mine = users;
  if (users <= 0) ownUsers_.erase(appId);
  std::lock_guard lock(d.mutex_);
  d.shared_[index_]->users = ownUsers_;
  d.version_.fetch_add(1);
}

std::vector<ClusterRoom> WorkerNode::remoteRooms(const std::string& appId, const std::string& region) const {
  std::vector<ClusterRoom> out;
  const std::string realm = appId + '\n' + region;
  for (const auto& table : othersNow().rooms) {
    auto it = table->find(realm);
    if (it == table->end()) continue;
    for (const auto& [name, room] : it->second) out.push_back(room);
  }
  return out;
}

int WorkerNode::remoteUsers(const std::string& appId) const {
  const Others others = othersNow();
  auto it = others.users.find(appId);
  return it == others.users.end() ? 0 : it->second;
}

// The least-loaded worker with room, counting the creators already sent its way. The front always places;
// a worker keeps a room unless it must move it or another worker would still have fewer users with the
// creator moved over (so equal workers do not hand a creator back and forth).
std::optional<NodeAddress> WorkerNode::placement(bool mustMove) const {
  auto& d = directory_;
  if (d.def_.draining && d.def_.draining->load()) return std::nullopt;
  WorkerDirectory::Shared* best = nullptr;
  int bestLoad = 0;
  for (size_t i = 0; i < d.shared_.size(); ++i) {
    auto& s = *d.shared_[i];
    if (i == index_ || !s.holdsRooms) continue;
    const int load = s.load.load() + s.expected.load();
    if (d.def_.maxUsersPerWorker > 0 && size_t(load) >= d.def_.maxUsersPerWorker) continue;
    if (!best || load < bestLoad) best = &s, bestLoad = load;
  }
  if (!best) return std::nullopt;
  const auto& self = *d.shared_[index_];
  if (self.holdsRooms && !mustMove && bestLoad + 1 >= self.load.load() + self.expected.load()) return std::nullopt;
  best->expected.fetch_add(1);
  return best->address;
}

}  // namespace kop::net
