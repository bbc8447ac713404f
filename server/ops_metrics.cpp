/*
 * Turns one NodeMetrics value into Prometheus text and keeps the HTTP answer counts that feed part
 * of it. prometheusText creates a Writer with the node id, then emits the families in a fixed
 * order, a HELP and TYPE header first and the samples right after. The groups for workers,
 * cluster, voice, HTTP and store writes are left out, headers included, when their data is absent.
 * HttpRequestCounts is written from request threads, so a mutex guards its map and snapshot hands
 * out a copy that can be formatted without the lock.
 */
#include "ops_metrics.h"

#include <sstream>

#include "platform/network.h"

namespace kop::server {
namespace {

// Label values escape backslash, quote and newline; nothing else is special.
std::string labelValue(const std::string& value) {
  // The result carries its own surrounding quotes, so callers append it straight after `name=`.
  // The value a"b comes out as "a\"b".
  std::string out = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // A raw newline would end the sample line inside a label, so it becomes a backslash followed
      // by n.
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Collects the text of one scrape. Call family once per metric name and then write its samples:
// the format wants a family's lines together, and nothing here checks or reorders them.
class Writer {
 public:
  explicit Writer(std::string node) : node_(std::move(node)) {}
  void family(const char* name, const char* type, const char* help) {
    out_ << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
  }
  // `labels` is "" or `key="value",...` without braces.
  template <class T>
  void sample(const std::string& name, const std::string& labels, T value) {
    // The node label goes first, and the comma appears only when other labels follow: node n1 with
    // result="ok" gives node="n1",result="ok". `labels` is pasted in unescaped, so free text has
    // to go through labelValue before it gets here.
    std::string all = node_.empty() ? labels : "node=" + labelValue(node_) + (labels.empty() ? "" : "," + labels);
    out_ << name;
    if (!all.empty()) out_ << '{' << all << '}';
    out_ << ' ' << value << '\n';
  }
  std::string text() const { return out_.str(); }

 private:
  std::string node_;
  std::ostringstream out_;
};

void writeVoice(Writer& w, const VoiceRelayStats& v) {
  const auto& c = v.counters;
  w.family("kopratu_voice_channels", "gauge", "Voice channels with someone in them.");
  w.sample("kopratu_voice_channels", "", v.channels);
  w.family("kopratu_voice_members", "gauge", "Voice connections in a channel.");
  w.sample("kopratu_voice_members", "", v.members);
  w.family("kopratu_voice_joins_total", "counter", "Voice channel joins, by result.");
  w.sample("kopratu_voice_joins_total", "result=\"accepted\"", c.joins);
  // refusedJoins includes the joins refused for pace, so they are taken out here to avoid counting
  // them under two results. With 10 refused, 4 of them too fast, this series shows 6 and the next
  // one 4.
  w.sample("kopratu_voice_joins_total", "result=\"refused\"", c.refusedJoins - c.joinsTooFast);
  w.sample("kopratu_voice_joins_total", "result=\"too_fast\"", c.joinsTooFast);
  w.family("kopratu_voice_frames_total", "counter", "Voice frames, by direction (out: one per listener).");
  w.sample("kopratu_voice_frames_total", "direction=\"in\"", c.framesIn);
  w.sample("kopratu_voice_frames_total", "direction=\"out\"", c.framesOut);
  w.family("kopratu_voice_batches_total", "counter", "Datagrams that carried voice frames to listeners.");
  w.sample("kopratu_voice_batches_total", "", c.batchesOut);
  w.family("kopratu_voice_drops_total", "counter", "Voice frames and messages dropped, by cause.");
  w.sample("kopratu_voice_drops_total", "cause=\"not_member\"", c.dropsNotMember);
  w.sample("kopratu_voice_drops_total", "cause=\"oversize\"", c.dropsOversize);
  w.sample("kopratu_voice_drops_total", "cause=\"rate\"", c.dropsRate);
  w.sample("kopratu_voice_drops_total", "cause=\"malformed\"", c.dropsMalformed);
}

}  // namespace

void HttpRequestCounts::count(const std::string& method, const std::string& route, int status) {
  std::lock_guard lock(mutex_);
  // The first answer with a given key creates its entry at zero before the increment, so
  // combinations that have not occurred have no series.
  ++counts_[{method, route, status}];
}

std::map<std::tuple<std::string, std::string, int>, std::uint64_t> HttpRequestCounts::snapshot() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::string prometheusText(const NodeMetrics& m) {
  Writer w(m.nodeId);
  const auto& s = m.server;
  w.family("kopratu_players", "gauge", "Connected peers on this node.");
  w.sample("kopratu_players", "", s.peers);
  w.family("kopratu_rooms", "gauge", "Rooms open on this node.");
  w.sample("kopratu_rooms", "", s.rooms);
  w.family("kopratu_draining", "gauge", "1 while the node drains before stopping.");
  w.sample("kopratu_draining", "", m.draining ? 1 : 0);
  w.family("kopratu_messages_total", "counter", "Room service messages, by direction.");
  w.sample("kopratu_messages_total", "direction=\"in\"", s.service.messagesIn);
  w.sample("kopratu_messages_total", "direction=\"out\"", s.service.messagesOut);
  w.family("kopratu_message_bytes_total", "counter", "Room service message bytes, by direction.");
  w.sample("kopratu_message_bytes_total", "direction=\"in\"", s.service.bytesIn);
  w.sample("kopratu_message_bytes_total", "direction=\"out\"", s.service.bytesOut);
  w.family("kopratu_datagrams_total", "counter", "UDP datagrams, by direction.");
  w.sample("kopratu_datagrams_total", "direction=\"in\"", s.datagramsIn);
  w.sample("kopratu_datagrams_total", "direction=\"out\"", s.datagramsOut);
  w.family("kopratu_wire_bytes_total", "counter", "UDP payload bytes with ENet headers, by direction.");
  w.sample("kopratu_wire_bytes_total", "direction=\"in\"", s.wireBytesIn);
  w.sample("kopratu_wire_bytes_total", "direction=\"out\"", s.wireBytesOut);
  w.family("kopratu_drops_total", "counter", "Datagrams dropped before the service saw them, by cause.");
  // An absent socketDrops is reported as 0, so the series exists either way.
  w.sample("kopratu_drops_total", "cause=\"receive_buffer_full\"", s.socketDrops.value_or(0));
  w.family("kopratu_disconnects_total", "counter", "Connections ended, by cause.");
  // Starts at 1, so cause 0 gets no series. The index is cast to DisconnectCause, which ties the
  // array's order to the enum's values.
  for (size_t i = 1; i < s.service.disconnects.size(); ++i)
    w.sample("kopratu_disconnects_total", "cause=" + labelValue(net::disconnectCauseName(net::DisconnectCause(i))),
             s.service.disconnects[i]);
  if (!m.workers.empty()) {
    // The last entry is the front and the others go by index: three entries are labelled "0", "1"
    // and "front". This relies on the front being kept at the end of `workers`.
    auto label = [&](size_t i) {
      return std::string("worker=") + (i + 1 == m.workers.size() ? "\"front\"" : "\"" + std::to_string(i) + "\"");
    };
    w.family("kopratu_worker_players", "gauge", "Connected peers per worker (the front: not yet in a worker's room).");
    for (size_t i = 0; i < m.workers.size(); ++i) w.sample("kopratu_worker_players", label(i), m.workers[i].peers);
    w.family("kopratu_worker_rooms", "gauge", "Rooms per worker.");
    for (size_t i = 0; i < m.workers.size(); ++i) w.sample("kopratu_worker_rooms", label(i), m.workers[i].rooms);
    w.family("kopratu_worker_messages_total", "counter", "Room service messages per worker, by direction.");
    for (size_t i = 0; i < m.workers.size(); ++i) {
      w.sample("kopratu_worker_messages_total", label(i) + ",direction=\"in\"", m.workers[i].messagesIn);
      w.sample("kopratu_worker_messages_total", label(i) + ",direction=\"out\"", m.workers[i].messagesOut);
    }
  }
  if (m.cluster) {
    const auto& c = *m.cluster;
    w.family("kopratu_cluster_reachable", "gauge", "1 while the last round trip to Redis succeeded.");
    w.sample("kopratu_cluster_reachable", "", c.reachable ? 1 : 0);
    w.family("kopratu_cluster_nodes", "gauge", "Live nodes in the directory, this one included.");
    w.sample("kopratu_cluster_nodes", "", c.liveNodes);
    w.family("kopratu_cluster_remote_rooms", "gauge", "Rooms the other nodes hold.");
    w.sample("kopratu_cluster_remote_rooms", "", c.remoteRooms);
    w.family("kopratu_cluster_syncs_total", "counter", "Directory syncs with Redis, by result.");
    // roundTrips counts failed attempts too, so successes are the difference: 50 round trips with
    // 2 failures give 48.
    w.sample("kopratu_cluster_syncs_total", "result=\"ok\"", c.roundTrips - c.failures);
    w.sample("kopratu_cluster_syncs_total", "result=\"failed\"", c.failures);
    w.family("kopratu_cluster_sync_seconds", "gauge", "Time the last directory sync took.");
    // Prometheus's base unit for time is the second. Dividing by 1000.0 keeps the fraction, so 25
    // ms reads 0.025.
    w.sample("kopratu_cluster_sync_seconds", "", c.lastSyncMs / 1000.0);
  }
  if (m.voice) writeVoice(w, *m.voice);
  if (!m.httpRequests.empty()) {
    w.family("kopratu_http_requests_total", "counter", "HTTP answers, by method, route and status.");
    for (const auto& [key, n] : m.httpRequests) {
      const auto& [method, route, status] = key;
      w.sample("kopratu_http_requests_total",
               "method=" + labelValue(method) + ",route=" + labelValue(route) +
                   ",status=" + labelValue(std::to_string(status)),
               n);
    }
  }
  if (m.storeWrites) {
    const auto& h = *m.storeWrites;
    w.family("kopratu_store_write_seconds", "histogram", "Profile store writes, from request to durable.");
    // Bucket counts are written as they stand, without summing, while Prometheus reads them as
    // cumulative: buckets[i] has to count the writes that took at most kBounds[i], those under
    // smaller bounds included.
    for (size_t i = 0; i < h.buckets.size(); ++i) {
      // Streaming the bound drops trailing zeros, where std::to_string would print 0.5 as
      // 0.500000.
      std::ostringstream le;
      le << cloud::StoreLatency::kBounds[i];
      w.sample("kopratu_store_write_seconds_bucket", "le=" + labelValue(le.str()), h.buckets[i]);
    }
    // The +Inf bucket covers writes of any duration, so it prints the same h.count as the _count
    // series below; the format requires the two to be equal.
    w.sample("kopratu_store_write_seconds_bucket", "le=\"+Inf\"", h.count);
    w.sample("kopratu_store_write_seconds_sum", "", h.sumSeconds);
    w.sample("kopratu_store_write_seconds_count", "", h.count);
    w.family("kopratu_store_write_failures_total", "counter", "Profile store writes that were not kept.");
    w.sample("kopratu_store_write_failures_total", "", h.failures);
  }
  return w.text();
}

}  // namespace kop::server
