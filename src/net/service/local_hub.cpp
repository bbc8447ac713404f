// The in-process transport: links with optional latency between endpoints and one RoomService.
#include "net/service/local_hub.h"

#include <algorithm>
#include <limits>

namespace kop::net {

// ---- endpoint --------------------------------------------------------------------------------------------

LocalHub* LocalEndpoint::hub() const {
  // The endpoint holds only a weak reference, so once it expires every call becomes a no-op and
  // poll() returns false.
  auto h = hub_.lock();
  return h ? *h : nullptr;
}
LocalEndpoint::~LocalEndpoint() {
  if (LocalHub* h = hub()) h->endpointGone(linkId_);
}
void LocalEndpoint::open() {
  if (LocalHub* h = hub()) h->endpointOpen(linkId_);
}
void LocalEndpoint::send(wire::Channel channel, wire::Bytes bytes) {
  if (LocalHub* h = hub()) h->endpointSend(linkId_, channel, std::move(bytes));
}
void LocalEndpoint::close() {
  if (LocalHub* h = hub()) h->endpointClose(linkId_);
}
bool LocalEndpoint::poll(TransportEvent& out) {
  LocalHub* h = hub();
  return h && h->endpointPoll(linkId_, out);
}

// ---- hub -------------------------------------------------------------------------------------------------

LocalHub::LocalHub(LocalHubDef def) : def_(std::move(def)), service_(def_.service, *this), rng_(def_.seed) {}

LocalHub::~LocalHub() = default;

std::unique_ptr<LocalEndpoint> LocalHub::createEndpoint() {
  int id = nextLink_++;
  // Indexing inserts the link, so its latency or cut can be set before the endpoint opens.
  links_[id];
  return std::make_unique<LocalEndpoint>(self_, id);
}

double LocalHub::latency(const Link& link) {
  double min = link.ownLatency ? link.latencyMin : def_.latencyMin;
  double max = link.ownLatency ? link.latencyMax : def_.latencyMax;
  // An empty or inverted range yields the minimum without drawing from the generator.
  if (max <= min) return min;
  return std::uniform_real_distribution<double>(min, max)(rng_);
}

void LocalHub::setLinkLatency(int linkId, double min, double max) {
  auto it = links_.find(linkId);
  if (it == links_.end()) return;
  it->second.ownLatency = true;
  it->second.latencyMin = min;
  it->second.latencyMax = max;
}

void LocalHub::setLinkCut(int linkId, bool cut) {
  auto it = links_.find(linkId);
  if (it != links_.end()) it->second.cut = cut;
}

PeerId LocalHub::peerOf(int linkId) const {
  auto it = links_.find(linkId);
  return it == links_.end() ? 0 : it->second.peer;
}

LocalHub::Link* LocalHub::linkOfPeer(PeerId peer) {
  auto it = linkOfPeer_.find(peer);
  if (it == linkOfPeer_.end()) return nullptr;
  auto link = links_.find(it->second);
  // The peer entry can outlive its link: an endpoint destroyed over a cut link queues no Closed
  // event, so nothing erases the entry until the service closes that peer.
  return link == links_.end() ? nullptr : &link->second;
}

// Each direction of a link is ordered: a message is never due before the one sent ahead of it.
static double orderedDue(double& last, double due) {
  // With `last` at 1.30, a message drawn for 1.25 is moved to 1.30; the sequence number then keeps
  // the two in send order.
  last = std::max(last, due);
  return last;
}

void LocalHub::endpointOpen(int linkId) {
  Link& l = links_[linkId];
  if (l.peer != 0) return;
  // Each opening takes a fresh id, and queued items carry their own, so messages left from an
  // earlier connection still reach the service under the old one.
  l.peer = nextPeer_++;
  l.closing = false;
  l.down.clear();
  linkOfPeer_[l.peer] = linkId;
  TransportEvent connected{TransportEvent::Kind::Connected, wire::Channel::Reliable, {}, DisconnectCause::None};
  // One draw serves both directions: the client's Connected event is scheduled here and does not
  // wait for the service to handle its own.
  double lat = latency(l);
  l.up.push_back({orderedDue(l.lastUp, now_ + lat), l.peer, nextSeq_++, connected});
  l.down.push_back({orderedDue(l.lastDown, now_ + lat), l.peer, nextSeq_++, connected});
}

void LocalHub::endpointSend(int linkId, wire::Channel channel, wire::Bytes bytes) {
  auto it = links_.find(linkId);
  if (it == links_.end()) return;
  Link& l = it->second;
  if (l.peer == 0 || l.closing || l.cut) return;
  TransportEvent data{TransportEvent::Kind::Data, channel, std::move(bytes), DisconnectCause::None};
  l.up.push_back({orderedDue(l.lastUp, now_ + latency(l)), l.peer, nextSeq_++, std::move(data)});
}

void LocalHub::endpointClose(int linkId) {
  auto it = links_.find(linkId);
  if (it == links_.end()) return;
  Link& l = it->second;
  if (l.peer == 0) return;
  // What was sent before still arrives; then the server learns the peer left.
  if (!l.closing && !l.cut) {
    TransportEvent closed{
        TransportEvent::Kind::Closed, wire::Channel::Reliable, {}, DisconnectCause::DisconnectByClientLogic};
    l.up.push_back({orderedDue(l.lastUp, now_ + latency(l)), l.peer, nextSeq_++, closed});
  }  // over a cut link the leaving is never heard: the server times the peer out
  // The endpoint can reopen at once, while its old id stays in `linkOfPeer_` until the service
  // handles the Closed event or closes the peer.
  l.peer = 0;
  l.closing = false;
  l.down.clear();
}

bool LocalHub::endpointPoll(int linkId, TransportEvent& out) {
  auto it = links_.find(linkId);
  if (it == links_.end()) return false;
  Link& l = it->second;
  if (l.down.empty() || l.down.front().due > now_) return false;
  out = std::move(l.down.front().event);
  l.down.pop_front();
  if (out.kind == TransportEvent::Kind::Closed) {
    // After a server-side close the link keeps its peer until the client reads this event; only
    // then can it open again.
    l.peer = 0;
    l.closing = false;
  }
  return true;
}

void LocalHub::endpointGone(int linkId) {
  endpointClose(linkId);
  // The link stays until its last messages to the server are handled; it has no endpoint to deliver to.
  auto it = links_.find(linkId);
  if (it != links_.end()) it->second.orphan = true;
}

// ---- server side -----------------------------------------------------------------------------------------

void LocalHub::send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) {
  Link* l = linkOfPeer(peer);
  // The id must match as well, since a link found through an old entry may already be closed or
  // reopened under another peer.
  if (!l || l->peer != peer || l->cut || l->orphan) return;
  TransportEvent data{TransportEvent::Kind::Data, channel, *bytes, DisconnectCause::None};
  // Delay counts from the service's time, not the hub's: in advance(1.0), a reply to a message due
  // at 0.40 over a 0.05 link is due at 0.45, not 1.05, however coarse the steps are.
  l->down.push_back({orderedDue(l->lastDown, serviceTime_ + latency(*l)), peer, nextSeq_++, std::move(data)});
}

void LocalHub::close(PeerId peer, DisconnectCause cause) {
  Link* l = linkOfPeer(peer);
  linkOfPeer_.erase(peer);
  if (!l || l->peer != peer) return;
  // Set even when the link is cut and the client hears nothing, so its later sends are dropped.
  l->closing = true;
  if (l->cut || l->orphan) return;
  TransportEvent closed{TransportEvent::Kind::Closed, wire::Channel::Reliable, {}, cause};
  l->down.push_back({orderedDue(l->lastDown, serviceTime_ + latency(*l)), peer, nextSeq_++, std::move(closed)});
}

void LocalHub::advance(double now) {
  now_ = std::max(now_, now);
  // Hand over every due client message in time order (ties: send order), then tick.
  for (;;) {
    Link* next = nullptr;
    // Each upward queue is already ordered by due time, so comparing the front items is enough to
    // find the earliest.
    for (auto& [id, l] : links_) {
      if (l.up.empty() || l.up.front().due > now_) continue;
      if (!next || l.up.front().due < next->up.front().due ||
          (l.up.front().due == next->up.front().due && l.up.front().seq < next->up.front().seq))
        next = &l;
    }
    if (!next) break;
    // Taken off the queue before the service runs, because handling it can call back into send()
    // and close() on this hub.
    InFlight item = std::move(next->up.front());
    next->up.pop_front();
    serviceTime_ = std::max(serviceTime_, item.due);
    switch (item.event.kind) {
      case TransportEvent::Kind::Connected:
        service_.peerConnected(item.peer, serviceTime_);
        break;
      case TransportEvent::Kind::Data:
        service_.messageIn(item.peer, item.event.data, item.event.channel, serviceTime_);
        break;
      case TransportEvent::Kind::Closed:
        // Erased first, so anything the service sends to this peer while handling its departure
        // finds no link and is dropped.
        linkOfPeer_.erase(item.peer);
        service_.peerGone(item.peer, item.event.cause, serviceTime_);
        break;
    }
  }
  // Messages ran at their own due times; the tick, and whatever it sends, runs at the full current
  // time.
  serviceTime_ = now_;
  service_.tick(now_);
  std::erase_if(links_, [](const auto& kv) { return kv.second.orphan && kv.second.up.empty(); });
}

}  // namespace kop::net
