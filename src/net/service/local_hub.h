#pragma once
// LocalHub: the in-process transport. One RoomService, any number of client endpoints, and a virtual clock the
// caller drives, so tests run many clients in one process deterministically.
//
// Each link may add latency (fixed, or drawn per message from [latencyMin, latencyMax] with a seeded generator);
// messages on one link and direction never overtake each other, as on an ordered channel. A link can be cut to
// simulate a silent peer: nothing passes either way until it is restored.
//
//   LocalHub hub;
//   auto a = std::make_unique<RoomClient>(hub.createEndpoint());
//   loop: hub.advance(t); a->service(t); ...
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>

#include "net/service/room_service.h"
#include "net/service/transport.h"

namespace kop::net {

struct LocalHubDef {
  ServiceSettings service;
  double latencyMin = 0;  // seconds, one way
  double latencyMax = 0;
  uint32_t seed = 1;
};

class LocalHub;

// A client's end of one link. It may outlive its hub: it then stays silent and does nothing.
class LocalEndpoint final : public ClientTransport {
 public:
  LocalEndpoint(std::weak_ptr<LocalHub*> hub, int linkId) : hub_(std::move(hub)), linkId_(linkId) {}
  ~LocalEndpoint() override;
  void open() override;
  void send(wire::Channel channel, wire::Bytes bytes) override;
  void close() override;
  bool poll(TransportEvent& out) override;
  int linkId() const { return linkId_; }

 private:
  LocalHub* hub() const;
  std::weak_ptr<LocalHub*> hub_;
  int linkId_;
};

class LocalHub final : private ServerSink {
 public:
  explicit LocalHub(LocalHubDef def = {});
  ~LocalHub() override;

  std::unique_ptr<LocalEndpoint> createEndpoint();

  // Moves the clock to `now`: hands due client messages to the service, then ticks it.
  void advance(double now);
  double now() const { return now_; }

  RoomService& service() { return service_; }
  // While cut, nothing travels on the link in either direction (a silent peer).
  void setLinkCut(int linkId, bool cut);
  // Gives one link its own one-way latency range instead of the hub's.
  void setLinkLatency(int linkId, double min, double max);
  // The service's peer id of the link's current connection (0 when none).
  PeerId peerOf(int linkId) const;

 private:
  friend class LocalEndpoint;
  struct InFlight {
    double due;
    PeerId peer;   // the connection it belongs to
    uint64_t seq;  // send order, to break ties between links
    TransportEvent event;
  };
  struct Link {
    PeerId peer = 0;  // current connection, 0 when closed
    bool cut = false;
    bool ownLatency = false;
    double latencyMin = 0, latencyMax = 0;
    bool closing = false;             // the server closed it; deliver what was sent, then a Closed event
    bool orphan = false;              // its endpoint is gone; dropped once its last messages reached the server
    double lastUp = 0, lastDown = 0;  // due time of the newest message each way, to keep order
    std::deque<InFlight> up, down;    // client->server, server->client
  };

  void send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) override;
  void close(PeerId peer, DisconnectCause cause) override;
  double latency(const Link& link);
  Link* linkOfPeer(PeerId peer);
  void endpointOpen(int linkId);
  void endpointSend(int linkId, wire::Channel channel, wire::Bytes bytes);
  void endpointClose(int linkId);
  bool endpointPoll(int linkId, TransportEvent& out);
  void endpointGone(int linkId);

  LocalHubDef def_;
  std::shared_ptr<LocalHub*> self_ = std::make_shared<LocalHub*>(this);  // endpoints see when the hub is gone
  RoomService service_;
  std::mt19937 rng_;
  double now_ = 0;
  double serviceTime_ = 0;  // time of the client message being handled, so replies leave from then
  uint64_t nextSeq_ = 1;
  int nextLink_ = 1;
  PeerId nextPeer_ = 1;
  std::map<int, Link> links_;
  std::map<PeerId, int> linkOfPeer_;
};

}  // namespace kop::net
