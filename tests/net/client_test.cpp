// client_test.cpp -- the client's state machine, reliable channel and commands against a fake
// server peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "net/net.h"
#include "net_fixture.h"

namespace {

using namespace net_test;

constexpr std::uint32_t kSlot = 3;
constexpr std::uint32_t kSession = 0xfeedbeef;
constexpr std::uint32_t kRace = 40;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::messages_clear();
    client.transport = {&peer, FakePeer::send, FakePeer::receive};
    client.address = "127.0.0.1";
    client.own.model = "crf250(2008)";
    client.own.number = "7";
    client.own.name = "Tester";
    hooks = race.hooks();
  }
  void TearDown() override { net::net_reset(client); }

  void service(double now_s) { net::net_service(client, hooks, now_s); }
  // Queues a datagram for the client and lets it handle it at `now_s`.
  void deliver(const net::WireWriter& w, double now_s) {
    peer.push(w);
    service(now_s);
  }
  void hello_reply(std::uint32_t version, double now_s = 0.1) {
    net::WireWriter w;
    net::encode_hello_reply(w, kSlot, kSession, version);
    deliver(w, now_s);
  }
  void race_info(const std::string& track, std::uint32_t race_id = kRace) {
    net::RaceInfo info;
    info.race_id = race_id;
    info.duration = 0;
    info.laps = 2;
    info.start_tick = 14 * 128;
    info.digest.bytes[0] = 9;
    info.track = track;
    net::WireWriter w;
    net::encode_race_info(w, info);
    deliver(w, 0.3);
  }
  void rider(std::uint32_t slot, const std::string& text) {
    net::WireWriter w;
    net::encode_rider_text(w, net::kRiderInfo, kRace, slot, text);
    deliver(w, 0.4);
  }
  void race_start(std::uint32_t entry = kSlot) {
    net::WireWriter w;
    net::encode_rider_text(w, net::kRaceStart, kRace, entry, "crf250(2008)\n7\nTester");
    deliver(w, 0.5);
  }
  void server_tick(std::uint32_t tick, std::uint32_t echo = 0, double now_s = 0.6) {
    net::WireWriter w;
    net::encode_server_tick(w, kRace, tick, echo);
    deliver(w, now_s);
  }
  // Contacts, identifies, loads the track and starts racing.
  void to_racing() {
    race.digest.bytes[0] = 9;
    service(0);
    hello_reply(net::kProtocolVersion);
    race_info("rabbithill");
    race_start();
    server_tick(1000);
    ASSERT_EQ(client.state, net::kRacing);
  }
  void reliable(std::uint32_t sequence, std::uint8_t type, const std::string& payload,
                double now_s = 1) {
    net::WireWriter w;
    net::encode_server_reliable(
        w, sequence, type, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    deliver(w, now_s);
  }

  FakePeer peer;
  FakeRace race;
  net::ClientHooks hooks;
  net::Client client;
};

TEST_F(ClientTest, TheHandshakeWalksEveryStateAndSendsEachStatesDatagramOnceASecond) {
  service(0);
  ASSERT_EQ(peer.sent_of(net::kHello).size(), 1u);
  EXPECT_EQ(peer.sent[0].size(), 13u);
  EXPECT_EQ(peer.sent[0][1], 0);  // no password
  EXPECT_EQ(u32_at(peer.sent[0], 9), 1u);
  service(0.5);
  EXPECT_EQ(peer.sent_of(net::kHello).size(), 1u) << "at most once a second";
  service(1.0);
  EXPECT_EQ(peer.sent_of(net::kHello).size(), 2u);

  hello_reply(net::kProtocolVersion, 1.1);
  EXPECT_EQ(client.state, net::kIdentified);
  EXPECT_EQ(client.slot, kSlot);
  const auto info = peer.sent_of(net::kClientInfo);
  ASSERT_EQ(info.size(), 1u) << "the new state's datagram goes out at once";
  EXPECT_EQ(u32_at(info[0], 1), kSlot);
  EXPECT_EQ(u32_at(info[0], 5), kSession);
  EXPECT_EQ(u32_at(info[0], 9), 0u) << "no password, no proof";
  EXPECT_EQ(std::string(info[0].begin() + 41, info[0].end()), "crf250(2008)||||\n7\nTester");

  race.digest.bytes[0] = 9;
  race_info("rabbithill");
  EXPECT_EQ(client.state, net::kTrackKnown);
  ASSERT_EQ(peer.sent_of(net::kTrackAck).size(), 1u);
  EXPECT_EQ(u32_at(peer.sent_of(net::kTrackAck)[0], 9), kRace);

  rider(4, "yz250|a|b|c|d\n12\nOther");
  EXPECT_EQ(client.state, net::kRiders);
  const auto ack = peer.sent_of(net::kRiderAck);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].size(), 17u);
  EXPECT_EQ(u32_at(ack[0], 13), 4u);

  race_start();
  EXPECT_EQ(client.state, net::kRaceSetUp);
  EXPECT_EQ(race.setups, 1);
  EXPECT_EQ(race.setup.track, "rabbithill");
  EXPECT_EQ(race.setup.laps, 2);
  EXPECT_EQ(race.setup.start_tick, 14 * 128);
  EXPECT_EQ(race.setup.own_slot, 3);
  EXPECT_FALSE(race.setup.spectator);
  EXPECT_TRUE((*race.setup.remote)[4]);
  EXPECT_EQ((*race.setup.riders)[4].name, "Other");
  EXPECT_EQ(peer.sent_of(net::kReady).size(), 1u);

  server_tick(5000);
  EXPECT_EQ(client.state, net::kRacing);
  EXPECT_EQ(race.tick, 5000) << "the first server tick sets the clock";
  const Lines shown = shown_messages();
  EXPECT_EQ(shown.back(), "2 laps");
  const Lines expected_start{"Contacting server\n", "Contacting server\n", "Sending client info\n",
                             "Sending track acknowledgment\n", "Sending bike acknowledgment 4\n"};
  EXPECT_EQ(Lines(shown.begin(), shown.begin() + 5), expected_start);
}

TEST_F(ClientTest, HelloRepliesOfOtherVersionsFailAndASecondReplyIsIgnored) {
  const struct {
    std::uint32_t version;
    net::ClientState state;
    bool version_message;
  } cases[] = {{5, net::kLeaving, true}, {7, net::kLeaving, true}, {6, net::kIdentified, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    net::net_reset(client);
    client.address = "127.0.0.1";
    platform::messages_clear();
    service(0);
    hello_reply(c.version);
    EXPECT_EQ(client.state, c.state);
    EXPECT_EQ(said("Server version does not match client version\n"), c.version_message);
  }
  // In state 3 a second reply changes nothing.
  net::WireWriter w;
  net::encode_hello_reply(w, 99, 1, net::kProtocolVersion);
  deliver(w, 0.2);
  EXPECT_EQ(client.state, net::kIdentified);
  EXPECT_EQ(client.slot, kSlot);
  EXPECT_EQ(client.session_id, kSession);
}

TEST_F(ClientTest, ThePasswordProofIsTheDigestsFirstFourBytesReversed) {
  client.password = "sesame";
  service(0);
  EXPECT_EQ(peer.sent[0][1], 1) << "the hello says a password is set";
  hello_reply(net::kProtocolVersion);
  const auto info = peer.sent_of(net::kClientInfo);
  ASSERT_EQ(info.size(), 1u);
  platform::Sha1 s;
  platform::sha1_begin(s);
  platform::sha1_add(s, "sesame", 6);
  const unsigned char id[4] = {0xef, 0xbe, 0xed, 0xfe};
  platform::sha1_add(s, id, 4);
  unsigned char digest[20];
  platform::sha1_finish(s, digest);
  EXPECT_EQ(info[0][9], digest[3]);
  EXPECT_EQ(info[0][10], digest[2]);
  EXPECT_EQ(info[0][11], digest[1]);
  EXPECT_EQ(info[0][12], digest[0]);
}

TEST_F(ClientTest, TrackAndRiderInformationFollowTheirRules) {
  service(0);
  hello_reply(net::kProtocolVersion);
  race_info("nowhere");
  EXPECT_EQ(client.state, net::kLeaving);
  EXPECT_TRUE(said("Can't find track 'nowhere'\n"));

  net::net_reset(client);
  client.address = "127.0.0.1";
  service(0);
  hello_reply(net::kProtocolVersion);
  race_info("rabbithill");
  // Slots 4, 2, 9: 2 is not above 4 and is ignored.
  rider(4, "a\n1\nFour");
  rider(2, "b\n2\nTwo");
  rider(9, "c|body|bike\n9999\nNine");
  EXPECT_EQ(client.last_rider_slot, 9u);
  EXPECT_TRUE(client.remote[4]);
  EXPECT_FALSE(client.remote[2]);
  EXPECT_TRUE(client.remote[9]);
  EXPECT_EQ(client.riders[9].body_skin, "body");
  EXPECT_EQ(client.riders[9].bike_skin, "bike");
  EXPECT_EQ(client.riders[9].number, "999") << "numbers keep three characters";
  // Another race's rider information is ignored.
  net::WireWriter w;
  net::encode_rider_text(w, net::kRiderInfo, kRace + 1, 12, "x\n1\nX");
  deliver(w, 0.5);
  EXPECT_FALSE(client.remote[12]);

  // A digest that differs from the local track's fails after the set-up.
  race.digest.bytes[0] = 1;
  race_start();
  EXPECT_EQ(client.state, net::kLeaving);
  EXPECT_TRUE(said("Client track modified - does not match server's track (rabbithill)\n"));
}

TEST_F(ClientTest, ReliableMessagesAreDeliveredOnceInOrderAndEachIsAcknowledged) {
  to_racing();
  reliable(1, net::kPayloadText, "second");
  EXPECT_TRUE(race.texts.empty()) << "one ahead waits";
  reliable(2, net::kPayloadText, "third");
  reliable(2, net::kPayloadText, "third");
  EXPECT_TRUE(race.texts.empty());
  reliable(0, net::kPayloadText, "first");
  EXPECT_EQ(race.texts, (Lines{"first", "second", "third"}));
  reliable(1, net::kPayloadText, "second");
  EXPECT_EQ(race.texts.size(), 3u) << "a repeat is not delivered twice";
  std::vector<std::uint32_t> acks;
  for (const Bytes& b : peer.sent_of(net::kAck)) {
    EXPECT_EQ(b.size(), 13u);
    acks.push_back(u32_at(b, 9));
  }
  EXPECT_EQ(acks, (std::vector<std::uint32_t>{1, 2, 2, 0, 1}));
  EXPECT_EQ(shown_messages().back(), "third");
}

TEST_F(ClientTest, OutgoingReliableMessagesGoOneAtATimeRepeatedUntilAcknowledged) {
  to_racing();
  net::net_queue_reliable(client, net::kPayloadText, "hi", 2);
  net::net_queue_reliable(client, net::kPayloadText, "there", 5);
  const auto sent = [&] { return peer.sent_of(net::kReliable); };
  service(2.0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].size(), 16u);
  EXPECT_EQ(u32_at(sent()[0], 9), 0u);
  EXPECT_EQ(sent()[0][13], net::kPayloadText);
  service(2.3);
  EXPECT_EQ(sent().size(), 1u);
  service(2.5);
  ASSERT_EQ(sent().size(), 2u) << "repeated after 0.5 s";
  EXPECT_EQ(u32_at(sent()[1], 9), 0u);
  net::WireWriter ack;
  net::encode_server_u32(ack, net::kAck, 1);  // not the one in flight
  deliver(ack, 2.6);
  EXPECT_EQ(sent().size(), 2u);
  net::WireWriter ack0;
  net::encode_server_u32(ack0, net::kAck, 0);
  deliver(ack0, 2.7);
  ASSERT_EQ(sent().size(), 3u);
  const Bytes third = sent()[2];
  EXPECT_EQ(u32_at(third, 9), 1u);
  EXPECT_EQ(std::string(third.begin() + 14, third.end()), "there");

  net::net_reset(client);
  platform::messages_clear();
  net::net_queue_reliable(client, net::kPayloadText, "x", 1);
  EXPECT_EQ(shown_messages(), Lines{"Not connected to server"});
  EXPECT_TRUE(client.channel.outgoing.empty());
}

TEST_F(ClientTest, RacingSendsStatesEveryFourthTickPassesAndChangedInformation) {
  to_racing();
  peer.sent.clear();
  for (int t = 1000; t < 1016; ++t) {
    race.tick = t;
    service(3 + t / 128.0);
  }
  const auto states = peer.sent_of(net::kStates);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0].size(), 60u);
  EXPECT_EQ(u32_at(states[0], 9), kRace);
  EXPECT_EQ(u32_at(states[0], 17), 1000u);
  EXPECT_EQ(states[0][21], 0x5a);

  race.passed = 3;
  race.last_pass_tick = 2222;
  race.menu_page = 7;
  client.info_changed = true;
  service(4);
  ASSERT_EQ(client.channel.outgoing.size(), 1u) << "no information while on page 7";
  const auto& pass = client.channel.outgoing.front();
  EXPECT_EQ(pass.payload_type, net::kPayloadPasses);
  EXPECT_EQ(pass.payload, net::encode_client_pass(kRace, 2, 2222));
  race.menu_page = 1;
  service(4.01);
  ASSERT_EQ(client.channel.outgoing.size(), 2u);
  EXPECT_EQ(client.channel.outgoing.back().payload_type, net::kPayloadClientInfo);
  EXPECT_FALSE(client.info_changed);

  // A spectator sends no states.
  peer.sent.clear();
  client.entry = net::kNoSlot;
  race.tick = 1100;
  service(5);
  EXPECT_TRUE(peer.sent_of(net::kStates).empty());
}

TEST_F(ClientTest, StateRecordsAreReadWithinTheDatagramOnly) {
  to_racing();
  rider(4, "x");  // ignored while racing
  client.remote[4] = true;
  client.remote[5] = true;
  const auto states = [&](std::uint32_t count, const std::vector<net::StateEntry>& entries) {
    net::WireWriter w;
    net::encode_states_header(w, kRace, 1010, 0, count);
    for (const auto& e : entries) net::append_state(w, e);
    return w;
  };
  platform::messages_clear();
  deliver(states(3, {{4, 1, 1004, {}}, {5, 2, 1004, {}}}), 2);
  ASSERT_EQ(race.states.size(), 2u);
  EXPECT_EQ(race.states[1].slot, 5);
  EXPECT_EQ(client.status[5], 2);
  EXPECT_EQ(shown_messages(), Lines{"State packet too small"});

  // Older or repeated ticks, own and unknown slots and slots past 159 are not used.
  race.states.clear();
  deliver(states(5, {{4, 0, 1004, {}},
                     {4, 0, 1000, {}},
                     {kSlot, 0, 1008, {}},
                     {6, 0, 1008, {}},
                     {200, 0, 1008, {}}}),
          2.1);
  EXPECT_TRUE(race.states.empty());
  deliver(states(1, {{4, 0, 1008, {}}}), 2.2);
  ASSERT_EQ(race.states.size(), 1u);
  EXPECT_EQ(race.states[0].tick, 1008);
  EXPECT_EQ(client.latest_server_tick, 1010u);

  // A count that is short of the records held is a lie: the whole datagram is dropped.
  race.states.clear();
  net::WireWriter lying = states(1, {{5, 0, 1020, {}}, {5, 0, 1024, {}}});
  deliver(lying, 2.3);
  EXPECT_TRUE(race.states.empty());
}

// The lobby's pings: this client's own round trip from its echoed tick, every other rider's
// from the status word of its states (bit 0 finished, then the round trip plus one); a rider
// whose round trip the server has not measured, or who is not in the race, has none.
TEST_F(ClientTest, EveryRidersPingComesWithItsStates) {
  const struct {
    bool finished;
    int round_trip;  // ticks; -1 unknown
    std::uint16_t status;
  } words[] = {
      {false, -1, 0}, {true, -1, 1}, {false, 0, 2}, {true, 26, 55}, {false, 40000, 0xfffe}};
  for (const auto& w : words) {
    EXPECT_EQ(net::state_status(w.finished, w.round_trip), w.status) << w.round_trip;
    EXPECT_EQ(net::status_round_trip(w.status), std::min(w.round_trip, 0x7ffe)) << w.round_trip;
  }

  to_racing();
  EXPECT_EQ(net::net_rider_ping_ms(client, kSlot), 0) << "not measured yet";
  race.tick = 1020;
  server_tick(1010, 1000, 1);  // the server echoes the tick sent 20 ticks ago
  EXPECT_EQ(net::net_rider_ping_ms(client, kSlot), 156);
  client.remote[4] = client.remote[5] = true;
  net::WireWriter w;
  net::encode_states_header(w, kRace, 1014, 0, 2);
  net::append_state(w, {4, net::state_status(false, 26), 1012, {}});
  net::append_state(w, {5, net::state_status(true, -1), 1012, {}});
  deliver(w, 1.1);
  EXPECT_EQ(net::net_rider_ping_ms(client, 4), 203);
  EXPECT_EQ(net::net_rider_ping_ms(client, 5), -1) << "finished, never measured";
  EXPECT_EQ(net::net_rider_ping_ms(client, 6), -1) << "nobody there";
  EXPECT_EQ(net::net_rider_ping_ms(client, 200), -1);
  // The newest word decides.
  net::WireWriter later;
  net::encode_states_header(later, kRace, 1018, 0, 1);
  net::append_state(later, {4, net::state_status(true, -1), 1016, {}});
  deliver(later, 1.2);
  EXPECT_EQ(net::net_rider_ping_ms(client, 4), -1);
}

// A server clock of nonsense sets the race clock no further than 2^30 ticks, so that it can
// count on from there (found by the fuzz target: the race clock overflowed a tick later).
TEST_F(ClientTest, TheFirstServerTickLeavesTheRaceClockRoomToCount) {
  race.digest.bytes[0] = 9;
  service(0);
  hello_reply(net::kProtocolVersion);
  race_info("rabbithill");
  race_start();
  server_tick(0xffffffffu);
  ASSERT_EQ(client.state, net::kRacing);
  EXPECT_EQ(race.tick, 1 << 30);
}

TEST_F(ClientTest, CommandsFromTheServer) {
  to_racing();
  std::uint32_t seq = 0;
  const auto command = [&](const std::string& text) {
    reliable(seq++, net::kPayloadCommand, text);
  };
  platform::messages_clear();
  command("no_arcade");
  EXPECT_FALSE(race.arcade);
  EXPECT_FALSE(client.arcade_allowed);
  command("no_arcade");
  EXPECT_EQ(shown_messages(), Lines{"Arcade physics disabled"}) << "said once, while it was on";

  command("off_course_bias 12.5");
  command("off_course_scale 2");
  EXPECT_DOUBLE_EQ(race.bias, 12.5);
  EXPECT_DOUBLE_EQ(race.scale, 2);
  command("off_course_biased 99");  // a word counts only before white space
  EXPECT_DOUBLE_EQ(client.off_course_bias, 12.5);

  const struct {
    const char* text;
    std::array<int, 16> table;
  } knockouts[] = {
      {"knockout 3 5", {3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"knockout", {}},
      {"knockout 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& k : knockouts) {
    SCOPED_TRACE(k.text);
    command(k.text);
    EXPECT_EQ(client.knockout, k.table);
  }

  command("sendready");
  EXPECT_TRUE(client.upload_ready);
  platform::messages_clear();
  command("senddenied");
  EXPECT_FALSE(client.upload_ready);
  EXPECT_EQ(shown_messages(), Lines{"Send file denied"});
}

TEST_F(ClientTest, RaceLengthTexts) {
  const struct {
    std::uint32_t duration, laps;
    const char* text;
  } cases[] = {
      {0, 3, "3 laps"}, {128 * 60 * 10, 0, "10 minutes"}, {128 * 90, 2, "2 minutes + 2 laps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    net::net_reset(client);
    client.address = "127.0.0.1";
    race.digest = {};
    service(0);
    hello_reply(net::kProtocolVersion);
    net::RaceInfo info;
    info.race_id = kRace;
    info.duration = c.duration;
    info.laps = c.laps;
    info.track = "rabbithill";
    net::WireWriter w;
    net::encode_race_info(w, info);
    deliver(w, 0.3);
    race_start();
    server_tick(100);
    EXPECT_EQ(shown_messages().back(), c.text);
  }
}

TEST_F(ClientTest, ServerTextsRestartsAndLeaving) {
  to_racing();
  server_tick(1200, 990);
  EXPECT_EQ(client.latency[kSlot], race.tick - 990);
  net::WireWriter restart;
  net::encode_server_u32(restart, net::kRestart, kRace + 1);
  deliver(restart, 3);
  EXPECT_EQ(client.state, net::kRestarting);
  EXPECT_EQ(client.race_id, kRace + 1);
  EXPECT_EQ(u32_at(peer.sent_of(net::kRestart).back(), 9), kRace + 1);
  race_info("rabbithill", kRace);  // names the old race: ignored
  EXPECT_EQ(client.state, net::kRestarting);
  race_info("rabbithill", kRace + 1);
  EXPECT_EQ(client.state, net::kTrackKnown);

  net::WireWriter text;
  net::encode_server_text(text, "Wrong password");
  deliver(text, 4);
  EXPECT_EQ(client.state, net::kLeaving);
  EXPECT_TRUE(said("Wrong password"));
  EXPECT_EQ(shown_messages().back(), "Disconnecting\n");
  EXPECT_EQ(peer.sent.back().size(), 9u) << "the leave datagram";
  EXPECT_EQ(peer.sent.back()[0], net::kLeave);
  service(4.5);
  service(5.0);
  EXPECT_EQ(peer.sent_of(net::kLeave).size(), 2u) << "repeated every second";

  net::WireWriter bye;
  net::encode_byte(bye, net::kLeave);
  deliver(bye, 5.5);
  EXPECT_FALSE(net::net_connected(client));
  EXPECT_EQ(client.slot, net::kNoSlot);
  EXPECT_EQ(client.entry, net::kNoSlot);
  EXPECT_EQ(client.state, net::kContacting);
  EXPECT_TRUE(client.address.empty()) << "no automatic reconnection";
  EXPECT_DOUBLE_EQ(client.off_course_bias, 10);
  EXPECT_EQ(shown_messages().back(), "Disconnected\n");
}

TEST_F(ClientTest, SimulatedLossAndLag) {
  client.fake.loss = 100;
  service(0);
  for (int i = 0; i < 50; ++i) hello_reply(net::kProtocolVersion, 0.1 + i * 0.01);
  EXPECT_EQ(client.state, net::kContacting) << "with loss 100 nothing is handled";

  net::net_reset(client);
  client.address = "127.0.0.1";
  client.fake.loss = 0;
  client.fake.lag_s = 0.2;
  service(0);
  hello_reply(net::kProtocolVersion, 1.0);
  race.digest.bytes[0] = 9;
  net::RaceInfo info;
  info.race_id = kRace;
  info.laps = 1;
  info.digest.bytes[0] = 9;
  info.track = "rabbithill";
  net::WireWriter w;
  net::encode_race_info(w, info);
  deliver(w, 1.1);  // in arrival order behind the hello reply
  service(1.19);
  EXPECT_EQ(client.state, net::kContacting);
  service(1.21);
  EXPECT_EQ(client.state, net::kIdentified);
  service(1.29);
  EXPECT_EQ(client.state, net::kIdentified);
  service(1.31);
  EXPECT_EQ(client.state, net::kTrackKnown);
}

TEST_F(ClientTest, DisconnectingAndLeavingForAnOfflineRace) {
  service(0);
  platform::messages_clear();
  net::net_disconnect(client);  // still contacting: at once
  EXPECT_FALSE(net::net_connected(client));
  EXPECT_EQ(shown_messages(), Lines{"Disconnected\n"});

  client.address = "127.0.0.1";
  to_racing();
  net::net_disconnect(client);
  EXPECT_EQ(client.state, net::kLeaving);
  EXPECT_TRUE(net::net_connected(client));

  peer.sent.clear();
  platform::messages_clear();
  net::net_leave_now(client);
  ASSERT_EQ(peer.sent.size(), 1u);
  EXPECT_EQ(peer.sent[0][0], net::kLeave);
  EXPECT_FALSE(net::net_connected(client));
  EXPECT_EQ(shown_messages(), Lines{"Disconnecting\n"});
}

TEST_F(ClientTest, PassesOfOtherRidersComeFromTheServer) {
  to_racing();
  const std::vector<net::PassRecord> passes{
      {4, 0, 2000}, {kSlot, 0, 2001}, {200, 1, 2002}, {9, 2, 2003}};
  const auto payload = net::encode_server_passes(kRace, passes);
  reliable(0, net::kPayloadPasses, std::string(payload.begin(), payload.end()));
  ASSERT_EQ(race.passes.size(), 2u) << "not our own, not past slot 159";
  EXPECT_EQ(race.passes[1].slot, 9);
  EXPECT_EQ(race.passes[1].position, 2);
  EXPECT_EQ(race.passes[1].tick, 2003);
  EXPECT_EQ(race.passes_done, 1);
  auto lying = net::encode_server_passes(kRace, passes);
  lying[4] = 9;  // claims nine records
  reliable(1, net::kPayloadPasses, std::string(lying.begin(), lying.end()));
  EXPECT_EQ(race.passes.size(), 2u);
}

class UploadTest : public test_support::DataFoldersTest {};

TEST_F(UploadTest, AFileGoesInChunksOnceTheServerIsReady) {
  std::string contents(600, 'a');
  contents[300] = 'b';
  xdg.write(user_file("outgoing/lap.txt"), contents);
  FakePeer peer;
  FakeRace race;
  const net::ClientHooks hooks = race.hooks();
  net::Client client;
  client.transport = {&peer, FakePeer::send, FakePeer::receive};
  client.address = "127.0.0.1";
  net::net_service(client, hooks, 0);
  EXPECT_FALSE(net::net_send_file(client, "@outgoing/missing.txt"));
  ASSERT_TRUE(net::net_send_file(client, "@outgoing/lap.txt"));
  ASSERT_EQ(client.channel.outgoing.size(), 1u);
  const auto text = [](const net::OutgoingMessage& m) {
    return std::string(m.payload.begin(), m.payload.end());
  };
  EXPECT_EQ(text(client.channel.outgoing.front()), "sendfile");
  client.channel.outgoing.clear();
  net::net_service(client, hooks, 0.1);
  EXPECT_TRUE(client.channel.outgoing.empty()) << "nothing before sendready";
  client.upload_ready = true;
  for (int i = 0; i < 8; ++i) net::net_service(client, hooks, 1 + i * 0.125);
  std::vector<std::string> parts;
  for (const auto& m : client.channel.outgoing) parts.push_back(text(m));
  ASSERT_EQ(parts.size(), 4u) << "a chunk every 0.25 s";
  EXPECT_EQ(parts[0], "sendpart -" + contents.substr(0, 256));
  EXPECT_EQ(parts[1], "sendpart -" + contents.substr(256, 256));
  EXPECT_EQ(parts[2], "sendpart -" + contents.substr(512));
  EXPECT_EQ(parts[3], "namefile lap.txt");
  EXPECT_FALSE(net::net_stop_upload(client));
  net::net_reset(client);
}

}  // namespace

// The front end's address history: newest first, each address once, the sixteen newest kept.
TEST(AddressHistory, NewestFirstEachOnceSixteenKept) {
  std::array<std::string, net::kHistoryMax> history;
  const auto listed = [&] {
    std::vector<std::string> out;
    for (const std::string& entry : history)
      if (!entry.empty()) out.push_back(entry);
    return out;
  };
  const struct {
    const char* push;
    std::vector<std::string> listed;
  } steps[] = {
      {"a", {"a"}},           {"b", {"b", "a"}},
      {"b", {"b", "a"}},      {"a", {"a", "b"}},  // moves up instead of a second place
      {"c", {"c", "a", "b"}},
  };
  for (const auto& step : steps) {
    net::push_address_history(history, step.push);
    EXPECT_EQ(listed(), step.listed) << step.push;
  }
  for (int i = 0; i < 16; ++i) net::push_address_history(history, "h" + std::to_string(i));
  EXPECT_EQ(history.front(), "h15");
  EXPECT_EQ(history.back(), "h0") << "a, b and c were the oldest";
  net::push_address_history(history, "h3");
  EXPECT_EQ(history[0], "h3");
  EXPECT_EQ(history[1], "h15");
  EXPECT_EQ(history[12], "h4");
  EXPECT_EQ(history[13], "h2");
  EXPECT_EQ(history.back(), "h0") << "nothing dropped when an address moves up";
  net::push_address_history(history, std::string(200, 'x'));
  EXPECT_EQ(history[0], std::string(net::kAddressMax, 'x'));
}
