/*
 * Drives clients and hub on one virtual clock that moves only in step(), so no real time is waited
 * for. run() and runUntil() repeat that step. The helpers build on each other, from add() through
 * connected() to a lobby or room, and throw if a request is refused or its result does not arrive
 * in time.
 */
#include "harness.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <stdexcept>

namespace kop::net::test {

bool Recorder::saw(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

std::vector<std::string> Recorder::rpcMethods() const {
  std::vector<std::string> out;
  for (const auto& c : rpcs) out.push_back(c.method);
  return out;
}

TestClient& World::add(RoomClientDef def) {
  if (!def.logger) def.logger = std::make_shared<spdlog::logger>("client");  // no sinks: quiet tests
  auto c = std::make_unique<TestClient>();
  auto endpoint = hub.createEndpoint();
  // The link id is read before the endpoint is moved into the RoomClient.
  c->link = endpoint->linkId();
  c->net = std::make_unique<RoomClient>(std::move(endpoint), std::move(def));
  c->net->addListener(&c->rec);
  clients.push_back(std::move(c));
  return *clients.back();
}

void World::step(double dt) {
  now += dt;
  // Clients go first, so the hub advances with this frame's client work already done.
  for (auto& c : clients) c->net->service(now);
  hub.advance(now);
}

void World::run(double seconds, double dt) {
  // Adding 0.01 repeatedly leaves rounding errors; the small slack below prevents an extra frame,
  // so 0.05 s takes five steps.
  double end = now + seconds;
  while (now < end - 1e-9) step(dt);
}

bool World::runUntil(const std::function<bool()>& done, double limit, double dt) {
  double end = now + limit;
  while (!done()) {
    if (now >= end) return false;
    step(dt);
  }
  return true;
}

// Throws because gtest's ASSERT macros need a void function, while the helpers return references.
static void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

TestClient& World::connected(const std::string& appId, const std::string& region, const std::string& nickname) {
  TestClient& c = add();
  if (!nickname.empty()) c->setNickname(nickname);
  require(c->connect(appId, region, "1.0"), "connect refused");
  require(runUntil([&] { return c->state() == ClientState::OnMaster; }), "no welcome");
  return c;
}

TestClient& World::inLobby(const std::string& appId, const std::string& region) {
  TestClient& c = connected(appId, region);
  require(c->joinLobby(), "joinLobby refused");
  // Also waits for the first room list, so lists recorded later are updates.
  require(runUntil([&] { return c->inLobby() && c.rec.roomLists.size() == 1; }), "no lobby");
  return c;
}

TestClient& World::host(const std::string& room, RoomOptions options, const std::string& appId) {
  TestClient& c = connected(appId);
  require(c->createRoom(room, options), "createRoom refused");
  require(runUntil([&] { return c->inRoom(); }), "room not created");
  return c;
}

TestClient& World::joiner(const std::string& room, const std::string& appId) {
  TestClient& c = connected(appId);
  require(c->joinRoom(room), "joinRoom refused");
  require(runUntil([&] { return c->inRoom(); }), "room not joined");
  run(0.05);  // let the others see the newcomer
  return c;
}

}  // namespace kop::net::test
