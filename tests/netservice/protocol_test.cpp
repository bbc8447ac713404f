// The message table's encoding and checks: good messages survive a round trip; bad ones are refused with a
// reason and never crash the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <msgpack.hpp>
#include <random>

#include "net/service/protocol.h"

namespace kop::net::wire {
namespace {

// Builds raw msgpack, for messages our own encoder would never write.
struct Raw {
  // buf comes before p because p is constructed over it and writes into it.
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> p{buf};
  Bytes bytes() const { return Bytes(buf.data(), buf.data() + buf.size()); }
};

TEST(Protocol, MessagesSurviveARoundTripWithEveryValueType) {
  // The arguments mix a bool, ints, a float, a string and a vector, with 2147483647 at the very
  // top of the int32 range.
  RpcIn rpc{1001,
            "CaughtRobber",
            2,
            12.5,
            {true, int32_t(-7), 1.25f, std::string("Police"), Vec3(1, -2, 3.5f), int32_t(2147483647)}};
  Decoded d = decode(encode(rpc), Dir::ToClient);
  ASSERT_TRUE(d.ok()) << d.error;
  // std::get throws if the variant holds another message type, so this line checks the kind as
  // well.
  const auto& back = std::get<RpcIn>(d.message);
  EXPECT_EQ(back.viewId, 1001);
  EXPECT_EQ(back.method, "CaughtRobber");
  EXPECT_EQ(back.sender, 2);
  EXPECT_DOUBLE_EQ(back.serverTime, 12.5);
  EXPECT_EQ(back.args, rpc.args);  // the variant keeps each value's type: 1.25f stays float, -7 stays int

  JoinedRoom joined{"AB12C",     10,
                    false,       true,
                    true,        {{"mapScene", std::string("BankStreet")}},
                    {"ver"},     2,
                    1,           {{1, "ANNA", {{"Role", std::string("Robber")}}}, {2, "BO", {}}},
                    "BankStreet"};
  d = decode(encode(joined), Dir::ToClient);
  ASSERT_TRUE(d.ok()) << d.error;
  const auto& j = std::get<JoinedRoom>(d.message);
  EXPECT_EQ(j.players.size(), 2u);
  EXPECT_EQ(j.players[0].props.at("Role"), Value(std::string("Robber")));
  EXPECT_EQ(j.scene, "BankStreet");
  EXPECT_FALSE(j.visible);
}

struct BadCase {
  const char* what;
  // A function, so the bytes are made when the loop reaches the case. The reason need only occur
  // somewhere in the error, which leaves the wording around it free.
  std::function<Bytes()> bytes;
  Dir dir;
  const char* reason;  // a part of the expected error
};

// Packs the array head, the kind and whatever fill writes. The head counts the kind too: five
// Hello fields give an array of 6. fill must pack exactly fieldCount values, or the message fails
// for its shape and not for the fault under test.
Bytes withField(auto fill, uint32_t fieldCount, uint8_t kind) {
  Raw r;
  r.p.pack_array(1 + fieldCount);
  r.p.pack_uint8(kind);
  fill(r.p);
  return r.bytes();
}

// The helpers below write a message that is sound except for the part passed in, so a refusal can
// be pinned to that part. The expected reason matters as much as the refusal: a case turned down
// for something else fails.
TEST(Protocol, RefusesEveryMalformedMessageWithAReason) {
  const uint8_t hello = kindOf<Hello>();
  const uint8_t join = kindOf<JoinRoom>();
  const uint8_t create = kindOf<CreateRoom>();
  const uint8_t stream = kindOf<Stream>();
  auto helloWith = [&](std::string appId, int32_t version = kProtocolVersion) {
    return withField(
        [&](auto& p) {
          p.pack_int32(version);
          p.pack(appId);
          p.pack(std::string("eu"));
          p.pack(std::string("1.0"));
          p.pack(std::string("ANNA"));
        },
        5, hello);
  };
  // Values are checked wherever they travel; remote-call arguments stand for all of them.
  auto valueWith = [&](auto value) {
    // value must pack exactly one msgpack value, since the argument list is declared with one
    // entry.
    return withField(
        [&](auto& p) {
          p.pack_int32(1001);
          p.pack(std::string("M"));
          p.pack_int32(0);
          p.pack_int32(0);
          p.pack_array(1);
          value(p);
        },
        5, kindOf<Rpc>());
  };
  auto streamWith = [&](auto state) {
    return withField(
        [&](auto& p) {
          p.pack_int32(1001);
          state(p);
        },
        2, stream);
  };
  // The keys run k0, k1 and so on, so they are distinct and just the chosen size breaks a limit:
  // 65 entries against 64, or one value of 1025 bytes.
  auto createWithProps = [&](uint32_t n, size_t valueBytes) {
    return withField(
        [&](auto& p) {
          p.pack(std::string("ROOM1"));
          p.pack_int32(4);
          p.pack_true();
          p.pack_true();
          p.pack_map(n);
          for (uint32_t i = 0; i < n; ++i) {
            p.pack("k" + std::to_string(i));
            p.pack(std::string(valueBytes, 'x'));
          }
          p.pack_array(0);
          p.pack_false();  // placed
        },
        7, create);
  };
  Bytes good = encode(JoinRoom{"ROOM1"});

  // Goes from the outer frame (unreadable bytes, wrong kind, direction or field count) in to
  // single fields, often with the first value past a bound, such as 65 players or a name of 33
  // letters. The last cases go at the reader itself: a head announcing 0xffffffff elements, or a
  // string of 0x7fffffff bytes, with next to nothing behind it must come back as unreadable.
  const std::vector<BadCase> cases = {
      {"empty", [] { return Bytes{}; }, Dir::ToServer, "empty"},
      {"garbage",
       [] {
         return Bytes{0xc1, 0xff, 0x00, 0x13};
       },
       Dir::ToServer, "unreadable"},
      {"not an array",
       [] {
         Raw r;
         r.p.pack(42);
         return r.bytes();
       },
       Dir::ToServer, "not a message array"},
      {"unknown kind",
       [] {
         Raw r;
         r.p.pack_array(1);
         r.p.pack(200);
         return r.bytes();
       },
       Dir::ToServer, "unknown"},
      {"negative kind",
       [] {
         // -1 cut down to eight bits would become 255, so the kind has to be checked before it is
         // narrowed.
         Raw r;
         r.p.pack_array(1);
         r.p.pack(-1);
         return r.bytes();
       },
       Dir::ToServer, "unknown"},
      {"server kind from a client",
       [] {
         // A well-formed message: the encoder does not look at direction, so the refusal has to
         // come from decode().
         return encode(Welcome{1, 0});
       },
       Dir::ToServer, "wrong direction"},
      {"client kind to a client", [&] { return good; }, Dir::ToClient, "wrong direction"},
      {"missing field", [&] { return withField([](auto&) {}, 0, join); }, Dir::ToServer, "0 fields, expected 1"},
      {"extra field",
       [&] {
         return withField(
             [](auto& p) {
               p.pack(std::string("A"));
               p.pack(1);
             },
             2, join);
       },
       Dir::ToServer, "2 fields"},
      {"wrong type", [&] { return withField([](auto& p) { p.pack(5); }, 1, join); }, Dir::ToServer,
       "JoinRoom.name: expected a string"},
      {"empty name", [&] { return withField([](auto& p) { p.pack(std::string()); }, 1, join); }, Dir::ToServer,
       "JoinRoom.name: string length 0"},
      {"name too long", [&] { return withField([](auto& p) { p.pack(std::string(33, 'A')); }, 1, join); },
       Dir::ToServer, "outside 1..32"},
      {"app id too long", [&] { return helloWith(std::string(65, 'a')); }, Dir::ToServer, "Hello.appId"},
      {"version out of range", [&] { return helloWith("app", 70000); }, Dir::ToServer, "Hello.protocolVersion"},
      {"room too small",
       [] {
         return encode(CreateRoom{"R", 1, true, true, {}, {}});
       },
       Dir::ToServer, "CreateRoom.maxPlayers: 1 outside 2..64"},
      {"room too large",
       [] {
         return encode(CreateRoom{"R", 65, true, true, {}, {}});
       },
       Dir::ToServer, "CreateRoom.maxPlayers: 65"},
      {"too many properties", [&] { return createWithProps(65, 1); }, Dir::ToServer, "entries outside 0..64"},
      {"property value too long", [&] { return createWithProps(1, 1025); }, Dir::ToServer, "CreateRoom.props"},
      {"enum out of range",
       [] {
         Rpc r{1001, "M", RpcTarget::All, 0, {}};
         auto b = encode(r);
         // The encoding ends in the target, the actor and an empty argument list, one byte each,
         // so the third byte from the end is the target. 9 is a one-byte msgpack integer too,
         // which keeps the rest readable.
         b[b.size() - 3] = 9;
         return b;
       },
       Dir::ToServer, "Rpc.target: 9 outside 0..4"},
      {"view id below the object range",
       [] {
         return encode(Stream{999, {1}});
       },
       Dir::ToServer, "Stream.viewId"},
      {"empty state",
       [] {
         return encode(Stream{1001, {}});
       },
       Dir::ToServer, "Stream.state: 0 bytes outside 1..1024"},
      {"state too long",
       [] {
         return encode(Stream{1001, Bytes(1025, 7)});
       },
       Dir::ToServer, "1025 bytes outside"},
      {"state as a string", [&] { return streamWith([](auto& p) { p.pack(std::string("xy")); }); }, Dir::ToServer,
       "Stream.state: expected bytes"},
      {"batch without states",
       [] {
         return encode(StreamBatch{1.0, {}});
       },
       Dir::ToClient, "StreamBatch.states"},
      {"NaN position",
       [] {
         // NaN compares false with any bound, so a check of the form x < min or x > max would not
         // catch it.
         float nan = std::numeric_limits<float>::quiet_NaN();
         return encode(CreateObject{1001, "CharRobber", Vec3(nan, 0, 0), Vec3(), {}});
       },
       Dir::ToServer, "CreateObject.position: expected three finite floats"},
      {"infinite value", [&] { return valueWith([](auto& p) { p.pack_double(INFINITY); }); }, Dir::ToServer,
       "not a finite float"},
      {"int value beyond int32", [&] { return valueWith([](auto& p) { p.pack_int64(1ll << 40); }); }, Dir::ToServer,
       "outside"},
      {"map as value", [&] { return valueWith([](auto& p) { p.pack_map(0); }); }, Dir::ToServer, "unsupported type"},
      {"two-float vector",
       [&] {
         return valueWith([](auto& p) {
           p.pack_array(2);
           p.pack(1.f);
           p.pack(2.f);
         });
       },
       Dir::ToServer, "three finite floats"},
      {"trailing bytes",
       [&] {
         // The message in front is complete and valid; the added 0xc0, a msgpack nil, is what has
         // to be noticed.
         Bytes b = good;
         b.push_back(0xc0);
         return b;
       },
       Dir::ToServer, "trailing"},
      {"forged huge list", [] { return Bytes{0x92, uint8_t(kindOf<JoinRoom>()), 0xdd, 0xff, 0xff, 0xff, 0xff}; },
       Dir::ToServer, "unreadable"},
      {"forged huge string", [] { return Bytes{0x92, uint8_t(kindOf<JoinRoom>()), 0xdb, 0x7f, 0xff, 0xff, 0xff, 'A'}; },
       Dir::ToServer, "unreadable"},
      {"deep nesting",
       [] {
         // 0x91 is an array of one element, so this is 64 arrays inside one another around a nil.
         Bytes b(64, 0x91);
         b.push_back(0xc0);
         return b;
       },
       Dir::ToServer, "unreadable"},
  };
  for (const auto& c : cases) {
    Decoded d = decode(c.bytes(), c.dir);
    EXPECT_FALSE(d.ok()) << c.what;
    EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.what << ": got \"" << d.error << "\"";
  }
}

// A batch's states are packed records behind one header: the server's pieces are the encoder's bytes, the
// entries keep their order and fields, and each record field is range-checked.
TEST(Protocol, StreamBatchRecordsKeepTheirOrderAndRefuseDamage) {
  // The entries probe the record's edges: ids out of order and 1001 twice, the highest id and
  // offset, and a 300-byte state, whose length no longer fits in seven bits.
  const std::vector<StreamState> states = {{2003, {0x81, 0x02}, 49},
                                           {1001, {0x01}, 0},
                                           {int32_t(kMaxViewId), Bytes(300, 7), int32_t(kMaxStateOffsetMs)},
                                           {1001, {0x02, 0x05}, 3}};
  Bytes records;
  for (const auto& s : states) appendStreamState(s.viewId, s.state, s.offsetMs, records);
  Bytes pieces;
  streamBatchHeader(12.5, records.size(), pieces);
  pieces.insert(pieces.end(), records.begin(), records.end());
  EXPECT_EQ(pieces, encode(StreamBatch{12.5, states}));
  Decoded d = decode(pieces, Dir::ToClient);
  ASSERT_TRUE(d.ok()) << d.error;
  const auto& back = std::get<StreamBatch>(d.message);
  EXPECT_DOUBLE_EQ(back.serverTime, 12.5);
  ASSERT_EQ(back.states.size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(back.states[i].viewId, states[i].viewId) << i;
    EXPECT_EQ(back.states[i].offsetMs, states[i].offsetMs) << i;
    EXPECT_EQ(back.states[i].state, states[i].state) << i;
  }
  // An avatar's state of a 10-player room costs four bytes besides its own.
  Bytes one;
  appendStreamState(9999, Bytes{1, 2, 3}, 50, one);
  // 9999 takes two bytes at seven bits a byte, being under 16384; the offset 50 and the length 3
  // take one each: 2 + 1 + 1 = 4.
  EXPECT_EQ(one.size(), 3u + 4u);

  // Puts a correct header before hand-written records, so the damage is in the records alone. A
  // record is view id, offset, length and state bytes, the numbers in seven-bit groups, lowest
  // first, with the top bit set when more follow: 0xe7 0x07 is 103 + 7 * 128 = 999.
  auto batchOf = [](std::initializer_list<uint8_t> body) {
    Bytes b;
    streamBatchHeader(1.0, body.size(), b);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  Bytes tooMany;
  // The <= appends one entry more than kMaxBatchStates; the entries themselves are valid, so the
  // count is the reason to refuse.
  for (int i = 0; i <= kMaxBatchStates; ++i) appendStreamState(1001, Bytes{1}, 0, tooMany);
  Bytes crowded;
  streamBatchHeader(1.0, tooMany.size(), crowded);
  crowded.insert(crowded.end(), tooMany.begin(), tooMany.end());
  // The third entry's offset, 0xe1 0xd4 0x03, is 97 + 84 * 128 + 3 * 16384 = 60001. The fifth
  // declares 3 state bytes with 2 left. The last two break a number itself: one ends where a
  // further byte is due, the other runs on for seven bytes.
  const std::vector<std::pair<Bytes, const char*>> bad = {
      {batchOf({}), "0 entries"},
      {batchOf({0xe7, 0x07, 0x00, 0x01, 0x01}), "viewId 999 outside"},  // 999: a scene object does not stream
      {batchOf({0xe9, 0x07, 0xe1, 0xd4, 0x03, 0x01, 0x01}), "offsetMs 60001 outside"},
      {batchOf({0xe9, 0x07, 0x00, 0x00}), "state length 0 outside"},
      {batchOf({0xe9, 0x07, 0x00, 0x03, 0x01, 0x02}), "runs past"},
      {batchOf({0xe9, 0x07, 0x00, 0x01, 0x01, 0xe9}), "unreadable"},
      {batchOf({0xe9, 0x87, 0x80, 0x80, 0x80, 0x80, 0x01}), "unreadable"},
  };
  for (const auto& [bytes, reason] : bad) {
    Decoded r = decode(bytes, Dir::ToClient);
    EXPECT_FALSE(r.ok()) << reason;
    EXPECT_NE(r.error.find("StreamBatch.states"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(reason), std::string::npos) << "got \"" << r.error << "\"";
  }
  EXPECT_FALSE(decode(crowded, Dir::ToClient).ok()) << "one entry past the limit";
  for (size_t n = 0; n < pieces.size(); ++n)
    EXPECT_FALSE(decode(std::span(pieces.data(), n), Dir::ToClient).ok()) << "prefix of " << n << " bytes";
}

TEST(Protocol, EveryTruncationOrByteFlipOfAValidMessageIsHandled) {
  const std::vector<Bytes> samples = {
      encode(Hello{kProtocolVersion, "app", "eu", "1.0", "ANNA"}),
      encode(CreateRoom{"AB12C", 8, true, true, {{"ver", std::string("1.0")}, {"manualAssign", false}}, {"ver"}}),
      encode(Rpc{2003, "SpawnMoneybag", RpcTarget::AllBuffered, 0, {Vec3(1, 2, 3), int32_t(4), std::string("x")}}),
      encode(Stream{1001, {0x81, 0x03, 0x66, 0x02, 0x04, 0x00, 0x07}}),
  };
  for (const Bytes& s : samples) {
    // A sample that did not decode whole would let the prefix checks pass for the wrong reason.
    ASSERT_TRUE(decode(s, Dir::ToServer).ok());
    for (size_t n = 0; n < s.size(); ++n)
      EXPECT_FALSE(decode(std::span(s.data(), n), Dir::ToServer).ok()) << "prefix of " << n << " bytes";
  }
  // Random corruption may still decode (a changed letter is a valid name); it must never crash or hang, and
  // whatever decodes must encode back to a message the table accepts.
  std::mt19937 rng(7);
  // 1000 rounds for each of the four samples. The generator's seed is fixed, so a failing
  // corruption comes back on the next run.
  for (int i = 0; i < 4000; ++i) {
    Bytes b = samples[i % samples.size()];
    int flips = 1 + int(rng() % 3);
    // Two flips may hit the same byte and a new value may equal the old, so b can come out less
    // damaged than flips says, or intact.
    for (int f = 0; f < flips; ++f) b[rng() % b.size()] = uint8_t(rng());
    Decoded d = decode(b, Dir::ToServer);
    if (d.ok()) {
      EXPECT_TRUE(decode(encode(d.message), Dir::ToServer).ok());
    }
  }
}

}  // namespace
}  // namespace kop::net::wire
