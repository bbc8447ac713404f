// The HTTP server against clients that hold connections: slow senders are cut at a deadline for the
// whole request, connections over a cap are refused at once, and real requests keep being answered.
#include <chrono>
#include <memory>
#include <vector>

#include "cloud_fixture.h"
#include "raw_socket.h"

namespace kop::cloud::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HttpLimitsTest : public CloudFixture {
 protected:
  void SetUp() override {
    auto s = testSettings();
    s.httpThreads = 4;  // far fewer workers than slow clients
    s.httpHeaderSeconds = 1;
    s.httpBodySeconds = 1;
    s.httpMaxConnections = 100;
    s.httpMaxConnectionsPerAddress = 40;
    s.throttleFreeSignUpsPerAddress = 1000;
    startServer(s);
  }
  std::vector<std::unique_ptr<RawSocket>> open(const char* source, int count) {
    std::vector<std::unique_ptr<RawSocket>> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(std::make_unique<RawSocket>(source, server_->port()));
      EXPECT_TRUE(out.back()->connected());
    }
    return out;
  }
};

TEST_F(HttpLimitsTest, TricklingClientsAreCutAtTheDeadlineWhileOthersAreServed) {
  // Half trickle their headers, half a body they announced: neither may keep a connection past its deadline
  // by sending a byte now and then.
  auto slow = open("127.0.0.2", 40);
  for (std::size_t i = 0; i < slow.size(); ++i)
    slow[i]->send(i % 2 == 0 ? "GET /db/Users/x HTTP/1.1\r\n"
                             : "POST /auth/signin HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n"
                               "Content-Type: application/json\r\n\r\n{");
  const auto start = Clock::now();
  std::vector<bool> closed(slow.size(), false);
  int served = 0;
  while (Clock::now() - start < 3s) {
    for (std::size_t i = 0; i < slow.size(); ++i)
      if (!closed[i]) {
        slow[i]->send(i % 2 == 0 ? "X" : " ");
        const auto got = slow[i]->receive(0ms);
        if (got != RawSocket::kNothing) closed[i] = true;
      }
    const auto asked = Clock::now();
    auto a =
        post("/auth/signup", {{"email", "p" + std::to_string(served) + "@example.com"}, {"password", "secret-pw"}});
    EXPECT_EQ(a.status, 201) << a.text;
    EXPECT_LT(Clock::now() - asked, 500ms) << "a real request waited behind slow clients";
    ++served;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(served, 10);
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_TRUE(closed[i]) << "slow client " << i << " still open";
}

TEST_F(HttpLimitsTest, ConnectionsOverACapGetBusyAtOnce) {
  // Per address: 40 from one host; then the remaining overall room (100) filled from others.
  auto held = open("127.0.0.2", 40);
  RawSocket extra("127.0.0.2", server_->port());
  const auto refused = extra.receive(500ms);
  EXPECT_NE(refused.find("503"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Retry-After"), std::string::npos);

  auto moreHeld = open("127.0.0.3", 40);
  auto rest = open("127.0.0.4", 20);
  RawSocket overall("127.0.0.5", server_->port());
  EXPECT_NE(overall.receive(500ms).find("503"), std::string::npos);

  // Once the holders go, the slots are free again.
  held.clear();
  moreHeld.clear();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(call("GET", "/webshop/account").status, 200);
}

TEST_F(HttpLimitsTest, ABodyAnnouncedWithExpectGetsTheGoAheadAtOnce) {
  // libcurl sends bodies over 1 KiB this way and waits up to a second for the go-ahead.
  const std::string body = R"({"email": "expect@example.com", "password": "secret-pw"})";
  RawSocket client("127.0.0.1", server_->port());
  client.send(
      "POST /auth/signup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  EXPECT_NE(client.receive(500ms).find("100 Continue"), std::string::npos);
  client.send(body);
  EXPECT_NE(client.receive(2000ms).find("201 Created"), std::string::npos);
}

}  // namespace
}  // namespace kop::cloud::test
