// server_test.cpp -- the race server with real clients joined in-process (no sockets): the
// handshake, entries, relayed states and passes, results, refusals, time-outs and uploads.
#include <gtest/gtest.h>

#include <memory>

#include "net/net.h"
#include "net_fixture.h"

namespace {

using namespace net_test;

// One client of the link: the client, its fake race and its address as the server sees it.
struct Player {
  FakePeer peer;
  FakeRace race;
  net::ClientHooks hooks;
  net::Client client;
  net::Address address;
  bool silent = false;  // sends nothing (a client gone quiet)
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::messages_clear();
    // One gate that is the whole lap.
    race::TimingGate gate;
    gate.radius = 10;
    race::g_track = race::Track{};
    race::g_track.checkpoints = {gate};
    race::g_track.lap_sequences = {0, 0};
    race::g_track.first_lap_length = 1;
    race::g_track.normal_lap_length = 1;
    server.config.tracks = {"rabbithill"};
    server.config.laps = 2;
    server.config.warmup_s = 2;
    server.config.results_s = 1000;
    server.hooks.context = this;
    server.hooks.load_track = [](void*, const std::string& track, race::TrackDigest* d) {
      d->bytes[0] = 9;
      return track == "rabbithill";
    };
    server.hooks.send = [](void* c, const net::Address& to, const void* bytes, int length) {
      for (auto& p : static_cast<ServerTest*>(c)->players) {
        if (p->address == to) {
          const auto* b = static_cast<const std::uint8_t*>(bytes);
          p->peer.to_client.emplace_back(b, b + length);
        }
      }
      return length;
    };
    server.hooks.log = [](void* c, const char* line) {
      static_cast<ServerTest*>(c)->log.push_back(line);
    };
  }
  void TearDown() override { race::g_track = race::Track{}; }

  // Peers deliver into the other side at once: the server's sends land in `to_client`.
  Player& join(const std::string& name, const std::string& password = "") {
    auto p = std::make_unique<Player>();
    Player& player = *p;
    player.address = {0x0100007f, static_cast<std::uint16_t>(5000 + players.size())};
    player.race.digest.bytes[0] = 9;
    player.hooks = player.race.hooks();
    player.client.transport = {&player, send_to_server, FakePeer::receive};
    player.client.address = "127.0.0.1";
    player.client.password = password;
    player.client.own.model = "crf250(2008)";
    player.client.own.number = std::to_string(players.size() + 1);
    player.client.own.name = name;
    players.push_back(std::move(p));
    return player;
  }
  static int send_to_server(void* context, const void* bytes, int length) {
    auto* player = static_cast<Player*>(context);
    if (!player->silent)
      g_test->pending.push_back(
          {player->address, Bytes(static_cast<const std::uint8_t*>(bytes),
                                  static_cast<const std::uint8_t*>(bytes) + length)});
    return length;
  }
  // Runs `seconds` of the clock tick by tick: each client's service, then the server's.
  void run(double seconds) {
    const int ticks = static_cast<int>(seconds * 128);
    for (int i = 0; i < ticks; ++i) {
      now += 1.0 / 128;
      for (auto& p : players) {
        ++p->race.tick;
        net::net_service(p->client, p->hooks, now);
      }
      for (auto& [from, bytes] : pending)
        net::server_handle(server, from, bytes.data(), bytes.size(), now);
      pending.clear();
      net::server_service(server, now);
    }
  }
  bool logged(const std::string& start) const {
    for (const std::string& line : log)
      if (line.compare(0, start.size(), start) == 0) return true;
    return false;
  }

  static ServerTest* g_test;
  net::Server server;
  std::vector<std::unique_ptr<Player>> players;
  std::vector<std::pair<net::Address, Bytes>> pending;
  std::vector<std::string> log;
  double now = 0;
};

ServerTest* ServerTest::g_test = nullptr;

class ServerRaceTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    g_test = this;
    net::server_service(server, now);  // sets the first race up
    ASSERT_TRUE(server.race_loaded);
  }
};

TEST_F(ServerRaceTest, TwoRidersJoinRaceSeeEachOtherAndGetTheServersResults) {
  Player& a = join("Ann");
  run(0.2);
  Player& b = join("Bob");
  run(1.5);
  for (Player* p : {&a, &b}) {
    EXPECT_EQ(p->client.state, net::kRacing) << p->client.own.name;
    EXPECT_EQ(p->client.entry, p->client.slot) << "joined in the warm-up: rides";
  }
  EXPECT_EQ(a.client.slot, 0u);
  EXPECT_EQ(b.client.slot, 1u);
  // Ann was racing when Bob entered: the race was set up again so that each sees the other.
  EXPECT_TRUE(logged("event=reannounce race=1"));
  EXPECT_TRUE(logged("event=race_start race=2 track=rabbithill laps=2"));
  EXPECT_TRUE(b.client.remote[0]);
  EXPECT_TRUE(a.client.remote[1]);
  EXPECT_EQ(b.client.riders[0].name, "Ann");
  EXPECT_EQ(a.client.riders[1].name, "Bob");
  EXPECT_TRUE(logged("event=join slot=0 name=Ann number=1 bike=crf250(2008)"));

  b.race.states.clear();
  run(0.5);
  ASSERT_FALSE(b.race.states.empty()) << "Ann's states reach Bob";
  EXPECT_EQ(b.race.states.back().slot, 0);
  EXPECT_GT(b.race.states.size(), 10u);
  // 32 states a second, each relayed once.
  for (std::size_t i = 1; i < b.race.states.size(); ++i)
    EXPECT_EQ(b.race.states[i].tick - b.race.states[i - 1].tick, 4);
  // Each learns the other's ping from the server, which measured it: on this instant link no
  // more than the two sides' four-tick sending steps (63 ms).
  for (const auto& [viewer, other] : {std::pair{&a, 1}, std::pair{&b, 0}}) {
    const int ping = net::net_rider_ping_ms(viewer->client, other);
    EXPECT_GE(ping, 0) << viewer->client.own.name;
    EXPECT_LE(ping, 63) << viewer->client.own.name;
  }

  // Bob wins: he crosses the line (one gate a lap) first both times.
  const int start = static_cast<int>(server.race.start_tick);
  const auto pass = [&](Player& p, int passed, int tick) {
    p.race.passed = passed;
    p.race.last_pass_tick = tick;
    run(0.3);
  };
  pass(b, 1, start + 1000);
  pass(a, 1, start + 1100);
  ASSERT_FALSE(a.race.passes.empty()) << "Bob's pass reaches Ann";
  EXPECT_EQ(a.race.passes[0].slot, 1);
  EXPECT_EQ(a.race.passes[0].tick, start + 1000);
  EXPECT_FALSE(server.timing.classified);
  pass(b, 2, start + 2000);
  pass(a, 2, start + 2300);
  run(1.0);
  ASSERT_TRUE(server.timing.classified);
  const Lines results{"Result 1: #2 Bob, 2 laps, 0:15.625", "Result 2: #1 Ann, 2 laps, 0:17.968"};
  for (Player* p : {&a, &b}) {
    Lines got;
    for (const std::string& t : p->race.texts)
      if (t.compare(0, 7, "Result ") == 0) got.push_back(t);
    EXPECT_EQ(got, results) << p->client.own.name;
  }
  EXPECT_TRUE(logged("event=result race=2 place=1 slot=1 number=2 name=Bob laps=2 time=0:15.625"));
}

// The results name each rider's cut-track penalty and the positions it came from: a clean
// rider's is nothing, a rider who skipped a gate pays the time he gained on the field plus a
// second.
TEST_F(ServerRaceTest, ResultsCarryEachRidersPenaltyAndMissedPositions) {
  // Three gates: the first lap crosses the line at the start and once more at its end.
  race::TimingGate gate;
  gate.radius = 10;
  race::g_track.checkpoints = {gate, gate, gate};
  race::g_track.lap_sequences = {0, 1, 2, 0, 1, 2, 0};
  race::g_track.first_lap_length = 4;
  race::g_track.normal_lap_length = 3;
  Player& a = join("Ann");
  run(0.2);
  Player& b = join("Bob");
  run(1.5);
  ASSERT_EQ(a.client.state, net::kRacing);
  ASSERT_EQ(b.client.state, net::kRacing);
  const int start = static_cast<int>(server.race.start_tick);
  // Two laps end at position 6. Ann passes every position 100 ticks apart; Bob goes from
  // position 1 straight to 3 in 180 ticks where Ann took 200.
  for (int k = 0; k <= 6; ++k) {
    a.race.passed = k + 1;
    a.race.last_pass_tick = start + 100 * (k + 1);
    if (k != 2) {
      b.race.passed = k + 1;
      b.race.last_pass_tick = start + 90 * (k + 1);
    }
    run(0.3);
  }
  run(1.0);
  ASSERT_TRUE(server.timing.classified);
  // Bob's penalty: 200 + 128 - 180 = 148 ticks (1.16 s), on top of his 630.
  EXPECT_TRUE(
      logged("event=result race=2 place=1 slot=0 number=1 name=Ann laps=2 time=0:05.468 "
             "penalty_s=0.00 penalty_laps=0 missed=-"));
  EXPECT_TRUE(
      logged("event=result race=2 place=2 slot=1 number=2 name=Bob laps=2 time=0:06.078 "
             "penalty_s=1.16 penalty_laps=0 missed=2"));
}

TEST_F(ServerRaceTest, ALateArrivalWatchesAndARestartMovesEverybodyOn) {
  Player& a = join("Ann");
  run(3);  // past the gate drop
  Player& b = join("Bob");
  run(1.5);
  EXPECT_EQ(a.client.entry, a.client.slot);
  EXPECT_EQ(b.client.state, net::kRacing);
  EXPECT_EQ(b.client.entry, net::kNoSlot) << "arrived after the gate dropped";
  net::net_request_restart(b.client);
  run(2.5);
  EXPECT_TRUE(logged("event=restart slot=1 name=Bob"));
  // Ann rides on into race 2; Bob enters it, and race 3 announces him to Ann.
  EXPECT_TRUE(logged("event=reannounce race=2"));
  EXPECT_EQ(server.race.race_id, 3u);
  for (Player* p : {&a, &b}) {
    EXPECT_EQ(p->client.state, net::kRacing) << p->client.own.name;
    EXPECT_EQ(p->client.race_id, 3u);
    EXPECT_EQ(p->client.entry, p->client.slot) << "the new race has both";
  }
  EXPECT_TRUE(a.client.remote[1]);
  EXPECT_TRUE(b.client.remote[0]);
}

TEST_F(ServerRaceTest, RefusalsAndTimeOuts) {
  server.config.password = "sesame";
  server.config.max_riders = 2;
  Player& wrong = join("Eve", "guess");
  run(1.5);
  EXPECT_TRUE(said("Wrong password"));
  EXPECT_FALSE(net::net_connected(wrong.client)) << "the server answered the leave datagram";
  EXPECT_TRUE(logged("event=refused slot=0 reason=password"));

  Player& a = join("Ann", "sesame");
  Player& b = join("Bob", "sesame");
  run(1.5);
  EXPECT_EQ(a.client.state, net::kRacing);
  EXPECT_EQ(b.client.state, net::kRacing);
  platform::messages_clear();
  Player& c = join("Cy", "sesame");
  run(0.5);
  EXPECT_TRUE(said("Server is full\n"));
  EXPECT_EQ(c.client.state, net::kContacting);
  net::net_reset(c.client);  // gives up

  a.silent = true;
  run(server.config.timeout_s + 0.5);
  EXPECT_TRUE(logged("event=leave slot=0 name=Ann reason=timeout"));
  EXPECT_EQ(server.clients[0].state, net::kFree);
  EXPECT_EQ(server.clients[1].state, net::kInRace) << "the race goes on";
  EXPECT_EQ(b.client.state, net::kRacing);
}

TEST_F(ServerRaceTest, ChatIsRelayedToAllAndUploadsAreSavedUnderCheckedNames) {
  test_support::TempDir uploads;
  server.config.uploads = uploads.path();
  server.config.upload_max = 300;
  Player& a = join("Ann");
  Player& b = join("Bob");
  run(1.5);
  net::net_queue_reliable(a.client, net::kPayloadText, "hello", 5);
  run(0.5);
  for (Player* p : {&a, &b}) {
    ASSERT_FALSE(p->race.texts.empty());
    EXPECT_EQ(p->race.texts.back(), "Ann: hello");
  }

  const auto upload = [&](const std::string& name, const std::string& contents) {
    net::net_queue_reliable(a.client, net::kPayloadCommand, "sendfile", 8);
    for (std::size_t at = 0; at < contents.size(); at += 256) {
      const std::string part = "sendpart -" + contents.substr(at, 256);
      net::net_queue_reliable(a.client, net::kPayloadCommand, part.data(), part.size());
    }
    const std::string closing = "namefile " + name;
    net::net_queue_reliable(a.client, net::kPayloadCommand, closing.data(), closing.size());
    run(3);
  };
  upload("lap.txt", std::string(280, 'x'));
  EXPECT_EQ(test_support::read_file(uploads.file("0_lap.txt")), std::string(280, 'x'));
  upload("../escape.txt", "x");
  EXPECT_TRUE(logged("event=upload slot=0 refused=bad_name"));
  EXPECT_FALSE(test_support::file_exists(uploads.file("../escape.txt")));
  platform::messages_clear();
  upload("big.txt", std::string(400, 'y'));
  EXPECT_TRUE(logged("event=upload slot=0 refused=too_large"));
  EXPECT_TRUE(said("Send file denied"));
  EXPECT_FALSE(test_support::file_exists(uploads.file("0_big.txt")));
}

TEST(ServerConfig, LinesAndOptions) {
  net::ServerConfig config;
  std::string error;
  ASSERT_TRUE(net::read_server_config(
      "# a rotation of two\nport=19900\npassword=sesame\ntrack=rabbithill\ntrack=practice\n"
      "laps = 3\nminutes=5 # and laps after\nmax_riders=40\nwarmup=12\nno_arcade=1\n",
      &config, &error))
      << error;
  EXPECT_EQ(config.port, 19900);
  EXPECT_EQ(config.password, "sesame");
  EXPECT_EQ(config.tracks, (std::vector<std::string>{"rabbithill", "practice"}));
  EXPECT_EQ(config.max_riders, 40);
  EXPECT_DOUBLE_EQ(config.minutes, 5);
  EXPECT_TRUE(config.no_arcade);
  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"port=0\n", "line 1: port=0"},       {"\nport=70000", "line 2: port=70000"},
             {"laps=two", "line 1: laps=two"},     {"max_riders=161", "line 1: max_riders=161"},
             {"colour=red", "line 1: colour=red"}, {"just words", "line 1: just words"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    net::ServerConfig c;
    EXPECT_FALSE(net::read_server_config(b.text, &c, &error));
    EXPECT_EQ(error, b.error);
  }
}

}  // namespace
