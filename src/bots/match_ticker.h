#pragma once
// MatchTicker: a compact live text view of one match as one client sees it: the match clock, the money-bag
// clock and the score (free and jailed robbers, who carries the bag) every few seconds, a line per catch,
// release, lockpick escape and bag pickup, then the winner and the ranking of the end screen.
#include <ostream>
#include <string>

#include "platform/network.h"

namespace kop::client {
class ClientContext;
}

namespace kop::bots {

class MatchTicker final : public net::NetworkListener {
 public:
  MatchTicker(client::ClientContext& ctx, std::ostream& out, double statusEvery = 5.0);
  ~MatchTicker() override;
  MatchTicker(const MatchTicker&) = delete;
  MatchTicker& operator=(const MatchTicker&) = delete;

  // After each frame of the watched client.
  void frame();
  bool started() const { return startedAt_ >= 0; }
  bool ended() const { return ended_; }
  bool rankingShown() const { return rankingShown_; }

  void onRpc(const net::RpcCall& call) override;

 private:
  std::ostream& line();
  void status();
  void announceStart();
  void announceEnd();
  void showRanking();

  client::ClientContext& ctx_;
  std::ostream& out_;
  double statusEvery_;
  double startedAt_ = -1;
  double nextStatus_ = 0;
  bool ended_ = false;
  bool rankingShown_ = false;
};

}  // namespace kop::bots
