// wire_test.cpp -- addresses, the socket over loopback and the datagram layouts' bounds.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <thread>

#include "net/net.h"
#include "net_fixture.h"

namespace {

using net_test::Bytes;

TEST(Address, HostAndPortSplitAtTheLastColon) {
  const struct {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"race.example", true, "race.example", 19800},
      {"race.example:19801", true, "race.example", 19801},
      {"race.example:", true, "race.example:", 19800},
      {"race.example:abc", true, "race.example:abc", 19800},
      {"race.example:19801x", true, "race.example:19801x", 19800},
      {"race.example:0", true, "race.example:0", 19800},
      {"race.example:70000", true, "race.example:70000", 19800},
      {"a:b:2000", true, "a:b", 2000},
      {":19801", false, "", 19801},
      {"", false, "", 19800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string host;
    int port = 0;
    EXPECT_EQ(net::split_address(c.text, net::kDefaultPort, &host, &port), c.ok);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  net::Address a;
  ASSERT_TRUE(net::net_resolve("127.0.0.1:19801", net::kDefaultPort, &a));
  EXPECT_EQ(a.host, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(a.port, 19801);
  EXPECT_EQ(net::address_text(a), "127.0.0.1:19801");
  EXPECT_FALSE(net::net_resolve("127.0.0.1:abc", net::kDefaultPort, &a))
      << "looked up whole as a host name";
}

TEST(Socket, DatagramsCrossLoopbackAndOversizedOnesAreDropped) {
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  const int a = net::net_socket(0, loopback);
  const int b = net::net_socket(0, loopback);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const net::Address to_b{loopback, static_cast<std::uint16_t>(net::net_local_port(b))};
  char buffer[net::kDatagramMax];
  net::Address from;
  EXPECT_EQ(net::net_receive(b, buffer, sizeof buffer, &from), -1) << "nothing waiting";
  EXPECT_EQ(net::net_take_error(), "") << "would-block is no error";
  const std::string big(2000, 'x');
  EXPECT_EQ(net::net_send(a, big.data(), 2000, to_b), 2000);
  EXPECT_EQ(net::net_send(a, "hello", 5, to_b), 5);
  int n = -1;
  for (int i = 0; i < 200 && n < 0; ++i) {
    n = net::net_receive(b, buffer, sizeof buffer, &from);
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(n, 5) << "the oversized datagram is skipped";
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from.port, net::net_local_port(a));
  net::net_close(a);
  net::net_close(b);
  EXPECT_EQ(net::net_send(a, "x", 1, to_b), -1);
  EXPECT_EQ(net::net_take_error(), "EBADF");
  EXPECT_EQ(net::errno_name(99999), "99999");
}

TEST(Wire, ClientDatagramsRoundTripAndWrongLengthsAreRefused) {
  net::ClientHeader h{5, 77};
  sim::StateRecord record{};
  record.bytes[38] = 0xee;
  std::vector<net::WireWriter> made(8);
  net::encode_hello(made[0], true);
  net::encode_client_info(made[1], h, 0x01020304, "m\n1\nName");
  net::encode_header_u32(made[2], net::kTrackAck, h, 9);
  net::encode_rider_ack(made[3], h, 9, 4);
  net::encode_client_state(made[4], h, 9, 100, 104, record);
  net::encode_leave(made[5], h);
  const std::uint8_t payload[3] = {1, 2, 3};
  net::encode_client_reliable(made[6], h, 12, net::kPayloadPasses, payload, 3);
  net::encode_header_u32(made[7], net::kAck, h, 12);
  const std::size_t lengths[] = {13, 41 + 8, 13, 17, 60, 9, 17, 13};
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    const net::WireWriter& w = made[i];
    EXPECT_EQ(w.size, lengths[i]);
    net::ClientDatagram d;
    ASSERT_TRUE(net::decode_client_datagram(w.bytes, w.size, &d));
    if (i > 0) {
      EXPECT_EQ(d.header.slot, 5u);
      EXPECT_EQ(d.header.session_id, 77u);
    }
    // One byte short and one byte long are both refused, except where text runs to the end.
    EXPECT_FALSE(net::decode_client_datagram(w.bytes, w.size - 1, &d) && i != 1 && i != 6);
    Bytes longer(w.bytes, w.bytes + w.size);
    longer.push_back(0);
    const bool text_to_end = i == 1 || i == 6;
    EXPECT_EQ(net::decode_client_datagram(longer.data(), longer.size(), &d), text_to_end);
  }
  net::ClientDatagram d;
  net::decode_client_datagram(made[4].bytes, made[4].size, &d);
  EXPECT_EQ(d.record.bytes[38], 0xee);
  EXPECT_EQ(d.client_tick, 104u);
  net::decode_client_datagram(made[1].bytes, made[1].size, &d);
  EXPECT_EQ(d.proof, 0x01020304u);
  EXPECT_EQ(d.text, "m\n1\nName");
  EXPECT_FALSE(net::decode_client_datagram(nullptr, 0, &d));
  const std::uint8_t unknown[9] = {99};
  EXPECT_FALSE(net::decode_client_datagram(unknown, sizeof unknown, &d));
}

TEST(Wire, ServerDatagramsRoundTrip) {
  net::RaceInfo info;
  info.race_id = 3;
  info.duration = 7680;
  info.laps = 2;
  info.start_tick = 1800;
  info.digest.bytes[19] = 0xab;
  info.track = "rabbithill";
  net::WireWriter w;
  net::encode_race_info(w, info);
  EXPECT_EQ(w.size, 37u + 10);
  net::ServerDatagram d;
  ASSERT_TRUE(net::decode_server_datagram(w.bytes, w.size, &d));
  EXPECT_EQ(d.race.track, "rabbithill");
  EXPECT_EQ(d.race.digest.bytes[19], 0xab);
  EXPECT_EQ(d.race.start_tick, 1800u);
  EXPECT_FALSE(net::decode_server_datagram(w.bytes, 36, &d)) << "cut inside the digest";

  const struct {
    std::vector<std::uint8_t> bytes;
    bool ok;
  } cases[] = {
      {{net::kServerFull}, true},
      {{net::kServerFull, 0}, false},
      {{net::kHelloReply, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0}, false},
      {{net::kHelloReply, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0}, true},
      {{net::kServerTick, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0}, true},
      {{net::kServerTick, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 0}, false},
      {{net::kRestart, 1, 0, 0}, false},
      {{net::kReliable, 1, 0, 0, 0}, false},
      {{net::kReliable, 1, 0, 0, 0, 19}, true},
      {{net::kAck, 1, 0, 0, 0}, true},
      {{net::kServerText}, true},
      {{200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bytes[0]));
    EXPECT_EQ(net::decode_server_datagram(c.bytes.data(), c.bytes.size(), &d), c.ok);
  }
}

TEST(ClientInfo, TextsAndTheirParsing) {
  net::RiderInfo r;
  r.model = "yz250";
  r.body_skin = "red";
  r.number = "12";
  r.name = "Ann";
  EXPECT_EQ(net::client_info_text(r), "yz250|red|||\n12\nAnn");
  const net::RiderInfo back = net::parse_client_info("yz250|red|||\n12\nAnn");
  EXPECT_EQ(back.model, "yz250");
  EXPECT_EQ(back.body_skin, "red");
  EXPECT_EQ(back.name, "Ann");
  r.helmet_skin = std::string(500, 'h');
  EXPECT_EQ(net::client_info_text(r), "yz250\n12\nAnn") << "the short form when too long";
  const net::RiderInfo partial = net::parse_client_info("kx125");
  EXPECT_EQ(partial.model, "kx125");
  EXPECT_EQ(partial.number, "");
  EXPECT_EQ(partial.name, "");

  std::array<std::string, net::kHistoryMax> history;
  for (int i = 0; i < 20; ++i) net::push_address_history(history, "host" + std::to_string(i));
  net::push_address_history(history, "host19");
  EXPECT_EQ(history[0], "host19");
  EXPECT_EQ(history[1], "host18");
  EXPECT_EQ(history[15], "host4");
}

}  // namespace
