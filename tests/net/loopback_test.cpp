// loopback_test.cpp -- korvex-server and headless korvex-race clients racing on 127.0.0.1.
//
// Each race is bounded: the server stops after its first results (or its own time limit), and
// every client gives up after its time limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>

#include "net_fixture.h"
#include "support/test_support.h"

namespace {

using test_support::ProcessResult;
using test_support::TempDir;

// A port of its own per test process, so that two runs side by side do not meet.
int test_port(int offset) { return 20000 + (getpid() * 7 + offset * 131) % 9000; }

// The "key=value" fields of one line.
std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string pair = line.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
    at = end + 1;
  }
  return out;
}

struct Race {
  ProcessResult server;
  ProcessResult clients[2];
};

// Two laps of the practice arena for two headless clients (Ann and Bob) sending three chat
// lines each; `client_args` are added to both clients.
Race race_two(int port, const std::vector<std::string>& client_args) {
  TempDir outputs, server_home, ann_home, bob_home;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const auto server =
      test_support::spawn_program(KORVEX_SERVER_EXE,
                                  {"--port", std::to_string(port), "--bind", "127.0.0.1", "--track",
                                   "practice", "--laps", "2", "--warmup", "4", "--races", "1",
                                   "--run-for", "240", "--uploads", server_home.file("uploads")},
                                  test_support::korvex_env(server_home), outputs);
  usleep(300 * 1000);
  std::vector<test_support::Spawned> clients;
  const TempDir* homes[2] = {&ann_home, &bob_home};
  const char* names[2] = {"Ann", "Bob"};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args{
        "--connect", address, "--name",       names[i], "--number", std::to_string(11 + i),
        "--chat",    "3",     "--time-limit", "220"};
    args.insert(args.end(), client_args.begin(), client_args.end());
    clients.push_back(test_support::spawn_program(KORVEX_RACE_EXE, args,
                                                  test_support::korvex_env(*homes[i]), outputs));
  }
  Race race;
  for (int i = 0; i < 2; ++i) race.clients[i] = test_support::wait_program(clients[i]);
  race.server = test_support::wait_program(server);
  return race;
}

void check_race(const Race& race) {
  ASSERT_EQ(race.server.status, 0) << race.server.err;
  // The server's classification, as it logged it.
  std::vector<std::string> expected;
  for (const std::string& line : test_support::lines_starting(race.server.out, "event=result ")) {
    auto values = fields(line);
    expected.push_back("rider=" + values.at("place") + " number=" + values.at("number") +
                       " name=" + values.at("name") + " laps=" + values.at("laps") +
                       " time=" + values.at("time"));
  }
  ASSERT_EQ(expected.size(), 2u) << race.server.out;
  const char* names[2] = {"Ann", "Bob"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    const ProcessResult& c = race.clients[i];
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(test_support::lines_starting(c.out, "rider="), expected);
    EXPECT_EQ(test_support::lines_starting(c.out, "rode="), std::vector<std::string>{"rode=1"});
    // The other rider's chat, every line once and in order.
    const std::string other = names[1 - i];
    EXPECT_EQ(test_support::lines_starting(c.out, "chat=" + other + ":"),
              (std::vector<std::string>{"chat=" + other + ": chat 1", "chat=" + other + ": chat 2",
                                        "chat=" + other + ": chat 3"}));
    const auto figures = test_support::lines_starting(c.out, "states_received=");
    ASSERT_EQ(figures.size(), 1u) << c.out;
    EXPECT_GT(std::stol(fields(figures[0])["states_received"]), 1000)
        << "the other rider's states arrive";
  }
}

TEST(Loopback, TwoHeadlessClientsRaceAndPrintTheServersClassification) {
  if (test_support::kSanitized) GTEST_SKIP() << "real-time races run in the normal build";
  check_race(race_two(test_port(1), {}));
}

TEST(Loopback, ARaceCompletesWithLossAndLag) {
  if (test_support::kSanitized) GTEST_SKIP() << "real-time races run in the normal build";
  check_race(race_two(test_port(2), {"--fake-loss", "20", "--fake-lag", "0.2"}));
}

TEST(Loopback, AWrongPasswordIsRefusedWithTheServersText) {
  TempDir outputs, server_home, client_home;
  const int port = test_port(3);
  const auto server =
      test_support::spawn_program(KORVEX_SERVER_EXE,
                                  {"--port", std::to_string(port), "--bind", "127.0.0.1",
                                   "--password", "sesame", "--run-for", "8"},
                                  test_support::korvex_env(server_home), outputs);
  usleep(300 * 1000);
  auto env = test_support::korvex_env(client_home);
  env["TAVO_LOGFILE"] = client_home.file("client.log");
  const ProcessResult client =
      test_support::run_program(KORVEX_RACE_EXE,
                                {"--connect", "127.0.0.1:" + std::to_string(port), "--password",
                                 "guess", "--time-limit", "6"},
                                env);
  const ProcessResult s = test_support::wait_program(server);
  EXPECT_EQ(client.status, 1);
  EXPECT_NE(client.err.find("the connection ended"), std::string::npos) << client.err;
  EXPECT_NE(s.out.find("event=refused slot=0 reason=password"), std::string::npos) << s.out;
  const std::string log = test_support::read_file(client_home.file("client.log"));
  // The server's text, then the leave state's datagram, then the server's answer.
  const std::size_t text = log.find("Wrong password");
  const std::size_t leaving = log.find("Disconnecting", text);
  const std::size_t ended = log.find("Disconnected", leaving);
  EXPECT_NE(text, std::string::npos) << log;
  EXPECT_NE(leaving, std::string::npos) << log;
  EXPECT_NE(ended, std::string::npos) << log;
}

}  // namespace

namespace {

TEST(NetTools, BadCommandLinesAreRefused) {
  TempDir home;
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {KORVEX_SERVER_EXE, {"--laps", "x"}, "bad option --laps 'x'"},
      {KORVEX_SERVER_EXE, {"--port", "70000"}, "bad option --port '70000'"},
      {KORVEX_SERVER_EXE, {"--colour", "red"}, "bad option --colour 'red'"},
      {KORVEX_SERVER_EXE, {"--laps", "0"}, "a race needs laps or minutes"},
      {KORVEX_SERVER_EXE, {"--config", "/nonexistent/server.cfg"}, "bad config file"},
      {KORVEX_SERVER_EXE, {"stray"}, "unknown argument 'stray'"},
      {KORVEX_RACE_EXE, {"--connect", "127.0.0.1", "--fake-loss", "120"}, "bad value '120'"},
      {KORVEX_RACE_EXE, {"--connect", "127.0.0.1", "--number", "1234"}, "bad value '1234'"},
      {KORVEX_RACE_EXE,
       {"--connect", "127.0.0.1", "--track", "rabbithill"},
       "unknown option '--track' with --connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const ProcessResult r =
        test_support::run_program(c.program, c.args, test_support::korvex_env(home));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
