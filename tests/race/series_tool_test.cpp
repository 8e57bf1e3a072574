// series_tool_test.cpp -- korvex-race --series: the novice cup raced event after event ends
// in its final standings with one standings line per race, the same runs give the same
// standings, and bad series command lines are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using test_support::TempDir;

test_support::ProcessResult race_series(const TempDir& user, std::vector<std::string> args) {
  args.insert(args.begin(), {"--series", "novice_cup"});
  return test_support::run_program(KORVEX_RACE_EXE, args, test_support::korvex_env(user));
}

std::string standings_file(const TempDir& user) {
  return user.file("xdg/Korvex/novice_cup.series_standings");
}

// The novice cup raced from the start: every event's output, in order.
std::vector<test_support::ProcessResult> race_the_cup(const TempDir& user) {
  std::vector<test_support::ProcessResult> runs;
  for (int event = 1; event <= 3; ++event) {
    runs.push_back(race_series(user, {}));
    if (runs.back().status != 0) break;
  }
  return runs;
}

}  // namespace

TEST(SeriesTool, BadSeriesCommandLinesAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--series", "nowhere"}, "no series \"nowhere\" is installed"},
      {{"--series", "novice_cup", "--track", "rabbithill"}, "--series takes its track"},
      {{"--series", "novice_cup", "--laps", "3"}, "--series takes its track"},
      {{"--series", "novice_cup", "--event", "0"}, "bad value '0' for --event"},
      {{"--series", "novice_cup", "--event", "4"}, "series \"Novice Cup\" has 3 events"},
      {{"--event", "2", "--track", "rabbithill"}, "--event needs --series"},
      {{"--series"}, "--series needs a value"},
  };
  for (const auto& c : cases) {
    TempDir user;
    const test_support::ProcessResult r =
        test_support::run_program(KORVEX_RACE_EXE, c.args, test_support::korvex_env(user));
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << c.says;
  }
}

TEST(SeriesTool, TheNoviceCupRacedEventAfterEventTwiceAlike) {
  if (test_support::kSanitized) GTEST_SKIP() << "six whole races: the normal build runs them";
  TempDir user;
  const std::vector<test_support::ProcessResult> runs = race_the_cup(user);
  ASSERT_EQ(runs.size(), 3u);
  const char* const titles[] = {"Next Event: Foundry Stadium Sprint",
                                "Next Event: Rabbit Hill Final", "Novice Cup Final Standings"};
  const char* const tracks[] = {"practice", "foundry", "rabbithill"};
  for (int k = 0; k < 3; ++k) {
    const test_support::ProcessResult& run = runs[static_cast<std::size_t>(k)];
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> v = test_support::key_values(run.out);
    EXPECT_EQ(v["finished"], "1");
    EXPECT_EQ(v["riders"], "4") << "three novices and the player";
    EXPECT_EQ(v["event"], std::to_string(k + 1));
    EXPECT_EQ(v["recorded"], "1");
    EXPECT_EQ(v["completed"], std::to_string(k + 1));
    EXPECT_EQ(v["title"], titles[k]);
    EXPECT_EQ(v["track"], tracks[k]);
    EXPECT_EQ(test_support::lines_starting(run.out, "standing=").size(), 4u) << run.out;
  }
  // The final table: every round scored, the totals those of the rounds, highest first.
  const std::vector<std::string> rows = test_support::lines_starting(runs[2].out, "standing=");
  int previous = 1000;
  int points = 0;
  for (const std::string& row : rows) {
    int standing = 0, total = 0, player = 0;
    char number[8] = {};
    int rd[3][2] = {};
    ASSERT_EQ(std::sscanf(row.c_str(),
                          "standing=%d number=%7s total=%d player=%d rd1=\"%d (%d)\" rd2=\"%d "
                          "(%d)\" rd3=\"%d (%d)\"",
                          &standing, number, &total, &player, &rd[0][0], &rd[0][1], &rd[1][0],
                          &rd[1][1], &rd[2][0], &rd[2][1]),
              10)
        << row;
    EXPECT_EQ(total, rd[0][0] + rd[1][0] + rd[2][0]) << row;
    EXPECT_LE(total, previous) << row;
    previous = total;
    points += total;
  }
  // Each round hands out 25, 22, 20 and 18 to its four riders.
  EXPECT_EQ(points, 3 * (25 + 22 + 20 + 18));
  const std::string standings = test_support::read_file(standings_file(user));
  EXPECT_EQ(test_support::lines_starting(standings, "").size(), 3u) << standings;

  // Raced again from the start, the cup ends the same.
  TempDir again;
  const std::vector<test_support::ProcessResult> second = race_the_cup(again);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(test_support::read_file(standings_file(again)), standings);
  EXPECT_EQ(test_support::lines_starting(second[2].out, "standing="), rows);

  // A finished series has no next event; an event raced again is not recorded.
  const test_support::ProcessResult over = race_series(user, {});
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("every event of series \"Novice Cup\" is run"), std::string::npos)
      << over.err;
  const test_support::ProcessResult replay = race_series(user, {"--event", "1"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  std::map<std::string, std::string> v = test_support::key_values(replay.out);
  EXPECT_EQ(v["recorded"], "0");
  EXPECT_EQ(v["completed"], "3");
  EXPECT_EQ(test_support::read_file(standings_file(user)), standings);
}
