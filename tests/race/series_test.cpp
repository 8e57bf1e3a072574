// series_test.cpp -- points series: reading series files and the series list, the standings
// file, recording races by racing number, round rankings, totals and the series screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "race/race.h"
#include "support/test_support.h"

namespace {

const std::vector<std::string> kInstalled = {"practice", "rabbithill"};

// Forty points: `first` values, then zeros.
std::string points(std::vector<int> first) {
  first.resize(race::kSeriesPointPlaces, 0);
  std::string text;
  for (int p : first) text += std::to_string(p) + " ";
  return text;
}

const std::string kTable = points({25, 22, 20, 18, 16, 15});

// One race record: name, track, minutes and laps, moto points, round points.
std::string race_record(const std::string& name, const std::string& track,
                        const std::string& moto = kTable, const std::string& round = kTable) {
  return name + " " + track + " 0 2\n" + moto + "\n" + round + "\n";
}

bool read_text(const std::string& text, race::Series& series) {
  data::TextStream stream(text.c_str());
  return race::read_series(stream.stream(), kInstalled, series, false);
}

TEST(SeriesFile, ReadsOrDropsTheWholeSeries) {
  std::string numbers159;
  for (int i = 0; i < 159; ++i) numbers159 += std::to_string(20 + i % 80) + " ";
  std::string numbers160 = numbers159 + "21 ";
  const struct {
    const char* what;
    std::string text;
    bool ok;
    std::string name;
    int skill, riders, races;
    std::string first_race;
    int track_index;
  } cases[] = {
      {"a quoted name with spaces",
       "\"Spring Mud Cup\" 2 Novice 21 22 1 " + race_record("\"Race One\"", "rabbithill"), true,
       "Spring Mud Cup", 0, 2, 1, "Race One", 1},
      {"one-word names",
       "Cup 1 Amateur 30 2 " + race_record("R1", "practice") + race_record("R2", "\"rabbithill\""),
       true, "Cup", 1, 1, 2, "R1", 0},
      {"a skill word that is no skill is Expert", "Cup 1 Pro 30 1 " + race_record("R", "practice"),
       true, "Cup", 2, 1, 1, "R", 0},
      {"skill words are matched exactly", "Cup 1 novice 30 1 " + race_record("R", "practice"), true,
       "Cup", 2, 1, 1, "R", 0},
      {"an empty quoted name", "\"\" 1 Expert 30 1 " + race_record("R", "practice"), true, "", 2, 1,
       1, "R", 0},
      {"159 riders make 160 participants",
       "Big 159 Expert " + numbers159 + "1 " + race_record("R", "practice"), true, "Big", 2, 159, 1,
       "R", 0},
      {"160 riders are too many",
       "Big 160 Expert " + numbers160 + "1 " + race_record("R", "practice"), false, "", 0, 0, 0, "",
       0},
      {"no riders", "Cup 0 Expert 1 " + race_record("R", "practice"), false, "", 0, 0, 0, "", 0},
      {"a number missing", "Cup 3 Expert 21 22", false, "", 0, 0, 0, "", 0},
      {"a rider's number is no number", "Cup 2 Expert 21 x 1 " + race_record("R", "practice"),
       false, "", 0, 0, 0, "", 0},
      {"no races", "Cup 1 Expert 21 0", false, "", 0, 0, 0, "", 0},
      {"fewer races than counted", "Cup 1 Expert 21 2 " + race_record("R", "practice"), false, "",
       0, 0, 0, "", 0},
      {"a track that is not installed", "Cup 1 Expert 21 1 " + race_record("R", "dunes"), false, "",
       0, 0, 0, "", 0},
      {"round points cut short",
       "Cup 1 Expert 21 1 R practice 0 2 " + kTable + points({25}).substr(0, 20), false, "", 0, 0,
       0, "", 0},
      {"a race of no length", "Cup 1 Expert 21 1 R practice 0 0 " + kTable + kTable, false, "", 0,
       0, 0, "", 0},
      {"a quoted name that never closes", "\"Cup 1 Expert 21 1 " + race_record("R", "practice"),
       false, "", 0, 0, 0, "", 0},
      {"an empty file", "", false, "", 0, 0, 0, "", 0},
  };
  for (const auto& c : cases) {
    race::Series series;
    EXPECT_EQ(read_text(c.text, series), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(series.name, c.name) << c.what;
    EXPECT_EQ(series.skill, c.skill) << c.what;
    EXPECT_EQ(static_cast<int>(series.numbers.size()), c.riders) << c.what;
    ASSERT_EQ(static_cast<int>(series.races.size()), c.races) << c.what;
    EXPECT_EQ(series.races[0].name, c.first_race) << c.what;
    EXPECT_EQ(series.races[0].track_index, c.track_index) << c.what;
    EXPECT_EQ(series.completed, 0) << c.what;
  }
}

TEST(SeriesFile, KeepsTheRaceAndItsFortyPointsOfEach) {
  race::Series series;
  std::vector<int> round = {25, 22, 20};
  round.resize(race::kSeriesPointPlaces, 0);
  round.back() = 7;
  ASSERT_TRUE(read_text(
      "Cup 2 Expert 21 48 1 \"Last Race\" practice 15 2\n" + points({3, 2, 1}) + points(round),
      series));
  EXPECT_EQ(series.numbers, (std::vector<int>{21, 48}));
  const race::SeriesRace& race = series.races[0];
  EXPECT_EQ(race.track, "practice");
  EXPECT_EQ(race.minutes, 15);
  EXPECT_EQ(race.extra_laps, 2);
  EXPECT_EQ(race.moto_points[0], 3);
  EXPECT_EQ(race.moto_points[2], 1);
  EXPECT_EQ(race.round_points[39], 7);
  EXPECT_EQ(race.round_points[40], 0);  // the file gives 40 places, the rest score nothing
  EXPECT_TRUE(race.closes_round());
}

class SeriesListTest : public test_support::DataFoldersTest {};

TEST_F(SeriesListTest, ABadFileIsDroppedAloneAndTheRestLogged) {
  home.write("alpha.series",
             "\"Alpha Cup\" 1 Novice 21 1 " + race_record("\"Opener\"", "practice"));
  home.write("beta.series", "Beta 1 Expert 22 1 " + race_record("Far", "dunes"));
  home.write("gamma.series", "Gamma 1 Amateur 23 1 " + race_record("Home", "rabbithill"));
  home.write("not_a.seriesfile", "Delta 1 Amateur 23 1 " + race_record("Home", "rabbithill"));
  // Alpha has one race run; its standings come from the per-user folder.
  xdg.write(user_file("alpha.series_standings"), "2 1 \n");
  test_support::LogCapture log("series.log");
  log.start();
  race::read_series_list(kInstalled, 1);
  const std::string logged = log.text();
  ASSERT_EQ(race::g_series.size(), 2u);
  EXPECT_EQ(race::g_series[0].name, "Alpha Cup");
  EXPECT_EQ(race::g_series[0].standings_file, "@alpha.series_standings");
  EXPECT_EQ(race::g_series[0].completed, 1);
  EXPECT_EQ(race::g_series[0].races[0].result, (std::vector<int>{1, 0}));
  EXPECT_EQ(race::g_series[1].name, "Gamma");
  EXPECT_EQ(race::g_series[1].completed, 0);
  EXPECT_NE(logged.find("series alpha.series (Alpha Cup)\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("  event practice (Opener)\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("series gamma.series (Gamma)\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Delta"), std::string::npos) << logged;

  race::read_series_list(kInstalled, 0);
  EXPECT_EQ(race::g_series.size(), 2u);
  race::g_series.clear();
}

// A series of `riders` numbered from 20, its races each a one-race round unless given.
race::Series make_series(int riders, int races) {
  race::Series series;
  series.name = "Test Series";
  series.file = "test.series";
  series.standings_file = "@test.series_standings";
  for (int i = 0; i < riders; ++i) series.numbers.push_back(20 + i);
  for (int r = 0; r < races; ++r) {
    race::SeriesRace race;
    race.name = "Race " + std::to_string(r + 1);
    race.track = "practice";
    race.extra_laps = 1;
    const int table[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11};
    for (int i = 0; i < 10; ++i) race.moto_points[i] = race.round_points[i] = table[i];
    race.result.assign(static_cast<std::size_t>(riders + 1), 0);
    race.round_position.assign(static_cast<std::size_t>(riders + 1), 0);
    series.races.push_back(race);
  }
  return series;
}

// Makes race `r` a moto inside a round: no round points.
void make_moto(race::Series& series, int r) {
  series.races[static_cast<std::size_t>(r)].round_points.fill(0);
}

// A classification of finishers by number; "me" is the local player (wearing number 7, or
// the number after "me"), a leading "!" one who did not finish.
std::vector<race::SeriesFinisher> finish(const std::vector<std::string>& order) {
  std::vector<race::SeriesFinisher> list;
  for (const std::string& who : order) {
    race::SeriesFinisher f;
    f.finished = who[0] != '!';
    const std::string name = f.finished ? who : who.substr(1);
    f.local = name.rfind("me", 0) == 0;
    f.number = !f.local ? name : name.size() > 2 ? name.substr(2) : "7";
    list.push_back(f);
  }
  return list;
}

// Results as 1-based positions per participant (the riders 20, 21, ..., then the player).
std::vector<int> positions(const race::SeriesRace& race) {
  std::vector<int> out;
  for (int p : race.result) out.push_back(p + 1);
  return out;
}

TEST(SeriesRecord, PlacesRidersByNumberAndNonFinishersLast) {
  const struct {
    const char* what;
    std::vector<std::string> classification;
    std::vector<int> expected;  // riders 20, 21, 22, then the player
  } cases[] = {
      {"everybody finishes", {"21", "me", "20", "22"}, {3, 1, 4, 2}},
      {"a rider who did not finish gets N + 1", {"20", "!22", "me", "21"}, {1, 3, 4, 2}},
      {"a rider who did not start gets N + 1", {"me", "20", "22"}, {2, 4, 3, 1}},
      {"a player who did not finish gets N + 1", {"!me", "22", "21", "20"}, {3, 2, 1, 4}},
      {"a number outside the series takes no place", {"77", "22", "me", "21", "20"}, {4, 3, 1, 2}},
      {"the player's number is never a rider's", {"me20", "20", "21", "22"}, {2, 3, 4, 1}},
      {"a number met twice places its rider once", {"20", "20", "21", "22", "me"}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    race::Series series = make_series(3, 2);
    const std::vector<race::SeriesFinisher> list = finish(c.classification);
    ASSERT_TRUE(race::series_record_result(series, list)) << c.what;
    EXPECT_EQ(series.completed, 1) << c.what;
    EXPECT_EQ(positions(series.races[0]), c.expected) << c.what;
  }
}

TEST(SeriesRecord, NothingIsRecordedOnceEveryRaceIsRun) {
  race::Series series = make_series(1, 1);
  ASSERT_TRUE(race::series_record_result(series, finish({"me", "20"})));
  EXPECT_FALSE(race::series_record_result(series, finish({"20", "me"})));
  EXPECT_EQ(series.completed, 1);
  EXPECT_EQ(positions(series.races[0]), (std::vector<int>{2, 1}));
}

TEST(SeriesRounds, LevelMotoPointsAreBrokenByTheRoundsLastRace) {
  // One round of two motos. Rider 20 wins the first and is second in the second, rider 21 the
  // other way round: 47 each, and the second moto decides.
  race::Series series = make_series(2, 2);
  make_moto(series, 0);
  race::series_record_result(series, finish({"20", "21", "me"}));
  race::series_record_result(series, finish({"21", "20", "me"}));
  const race::SeriesRace& closing = series.races[1];
  EXPECT_EQ(closing.round_position, (std::vector<int>{1, 0, 2}));
  const std::vector<race::SeriesStanding> standings = race::series_standings(series);
  ASSERT_EQ(standings.size(), 3u);
  EXPECT_EQ(standings[0].participant, 1);
  EXPECT_EQ(standings[0].total, 25);
  EXPECT_EQ(standings[1].participant, 0);
  EXPECT_EQ(standings[1].total, 22);
  EXPECT_EQ(standings[2].total, 20);
}

TEST(SeriesRounds, RoundPointsGoByTheRoundRankingNotTheMotoPoints) {
  // Two rounds of two motos; the first moto of each gives 100 points to its winner alone.
  // The round winner scores 25 round points however far ahead its moto points put it, and
  // the second round starts level: rider 20's 125 moto points of the first count for nothing.
  race::Series series = make_series(2, 4);
  for (int r : {0, 2}) {
    make_moto(series, r);
    series.races[static_cast<std::size_t>(r)].moto_points.fill(0);
    series.races[static_cast<std::size_t>(r)].moto_points[0] = 100;
  }
  race::series_record_result(series, finish({"20", "21", "me"}));
  race::series_record_result(series, finish({"20", "21", "me"}));
  race::series_record_result(series, finish({"me", "21", "20"}));
  race::series_record_result(series, finish({"21", "me", "20"}));
  EXPECT_EQ(series.races[1].round_position, (std::vector<int>{0, 1, 2}));
  // Round two: the player has 100 + 22, rider 21 0 + 25, rider 20 0 + 20.
  EXPECT_EQ(series.races[3].round_position, (std::vector<int>{2, 1, 0}));
  const std::vector<race::SeriesStanding> standings = race::series_standings(series);
  // 25 + 20 for rider 20, 22 + 22 for rider 21, 20 + 25 for the player: level at 45, the
  // latest round decides.
  EXPECT_EQ(standings[0].participant, 2);
  EXPECT_EQ(standings[0].total, 45);
  EXPECT_EQ(standings[1].participant, 0);
  EXPECT_EQ(standings[1].total, 45);
  EXPECT_EQ(standings[2].participant, 1);
  EXPECT_EQ(standings[2].total, 44);
}

TEST(SeriesRounds, PositionsBeyondFortyScoreNothing) {
  // 45 riders and the player, one race with a point for each of the 40 places the file gives.
  std::string numbers;
  for (int i = 0; i < 45; ++i) numbers += std::to_string(20 + i) + " ";
  const std::string ones = points(std::vector<int>(40, 1));
  race::Series series;
  ASSERT_TRUE(read_text("Wide 45 Expert " + numbers + "1 R practice 0 1 " + ones + ones, series));
  std::vector<std::string> order;
  for (int i = 0; i < 45; ++i) order.push_back(std::to_string(20 + i));
  order.push_back("me");
  race::series_record_result(series, finish(order));
  int scored = 0;
  for (const race::SeriesStanding& s : race::series_standings(series)) {
    EXPECT_EQ(s.total, s.participant < 40 ? 1 : 0) << "participant " << s.participant;
    scored += s.total;
  }
  EXPECT_EQ(scored, 40);
}

TEST(SeriesStandingsFile, ReadsCompleteLinesOnly) {
  const struct {
    const char* what;
    std::string text;
    int completed;
  } cases[] = {
      {"three lines and a fourth cut short", "1 2 3 \n2 1 3 \n3 2 1 \n1 2", 3},
      {"an empty file", "", 0},
      {"no more lines than races", "1 2 3 \n1 2 3 \n1 2 3 \n1 2 3 \n1 2 3 \n", 4},
      {"a position beyond the field ends the reading", "1 2 3 \n1 2 4 \n1 2 3 \n", 1},
      {"a position of 0 ends the reading", "0 1 2 \n", 0},
      {"a short line ends the reading", "1 2 3 \n1 2\n1 2 3 \n", 1},
      {"a long line ends the reading", "1 2 3 1 \n", 0},
      {"a word ends the reading", "1 x 3 \n", 0},
      {"lines may end in CR LF", "1 2 3\r\n3 2 1\r\n", 2},
      {"a line without its break is cut short", "1 2 3 ", 0},
  };
  for (const auto& c : cases) {
    race::Series series = make_series(2, 4);
    data::TextStream stream(c.text.c_str());
    EXPECT_EQ(race::read_standings(stream.stream(), series), c.completed) << c.what;
    EXPECT_EQ(series.completed, c.completed) << c.what;
  }
  race::Series series = make_series(2, 4);
  EXPECT_EQ(race::read_standings(nullptr, series), 0);
  data::TextStream stream("3 1 2 \n");
  race::read_standings(stream.stream(), series);
  EXPECT_EQ(positions(series.races[0]), (std::vector<int>{3, 1, 2}));
}

class SeriesStandingsWriteTest : public test_support::DataFoldersTest {};

TEST_F(SeriesStandingsWriteTest, WrittenToThePerUserFolderAndReadBack) {
  race::Series series = make_series(3, 3);
  race::series_record_result(series, finish({"21", "me", "20", "!22"}));
  race::series_record_result(series, finish({"me", "22", "21", "20"}));
  ASSERT_TRUE(race::write_standings(series));
  const std::string path = xdg.file(user_file("test.series_standings"));
  EXPECT_EQ(test_support::read_file(path), "3 1 4 2 \n4 3 2 1 \n");
  EXPECT_FALSE(test_support::file_exists(path + ".tmp"));

  race::Series again = make_series(3, 3);
  race::load_standings(again);
  EXPECT_EQ(again.completed, 2);
  EXPECT_EQ(positions(again.races[1]), (std::vector<int>{4, 3, 2, 1}));

  // A reset series is written as no race run.
  race::series_reset(series);
  EXPECT_EQ(series.completed, 0);
  ASSERT_TRUE(race::write_standings(series));
  EXPECT_EQ(test_support::read_file(path), "");
}

TEST_F(SeriesStandingsWriteTest, AMissingFileIsNoRaceRun) {
  race::Series series = make_series(3, 3);
  series.completed = 2;
  race::load_standings(series);
  EXPECT_EQ(series.completed, 0);
}

TEST(SeriesScreen, TitlesColumnsAndCells) {
  // Round 1: two motos; round 2: one race; round 3: three motos; round 4: one race.
  race::Series series = make_series(2, 7);
  make_moto(series, 0);
  make_moto(series, 3);
  make_moto(series, 4);
  const std::vector<race::SeriesRound> rounds = race::series_rounds(series);
  ASSERT_EQ(rounds.size(), 4u);
  EXPECT_EQ(rounds[2].first, 3);
  EXPECT_EQ(rounds[2].last, 5);

  race::SeriesTable table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, "Next Event: Race 1");
  EXPECT_EQ(table.heads,
            (std::vector<std::string>{"No.", "Total", "Rd 1", "Rd 2", "Rd 3", "Rd 4"}));
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"20", "0", "-", "-", "-", "-"}));
  EXPECT_EQ(table.rows[2].cells[0], "7");
  EXPECT_TRUE(table.rows[2].player);

  race::series_record_result(series, finish({"20", "21", "me"}));
  table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, "Next Event: Race 2");
  EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"20", "0", "- (1-)", "-", "-", "-"}));

  race::series_record_result(series, finish({"21", "me", "20"}));
  race::series_record_result(series, finish({"me", "20", "21"}));
  race::series_record_result(series, finish({"me", "21", "20"}));
  race::series_record_result(series, finish({"21", "me", "20"}));
  table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, "Next Event: Race 6");
  // Round points so far: rider 21 25 + 20, the player 20 + 25, rider 20 22 + 22; the level
  // riders are ordered by round 2, which the player won.
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].cells,
            (std::vector<std::string>{"7", "45", "20 (3-2)", "25 (1)", "- (1-2-)", "-"}));
  EXPECT_EQ(table.rows[1].cells,
            (std::vector<std::string>{"21", "45", "25 (2-1)", "20 (3)", "- (2-1-)", "-"}));
  EXPECT_EQ(table.rows[2].cells,
            (std::vector<std::string>{"20", "44", "22 (1-3)", "22 (2)", "- (3-3-)", "-"}));

  race::series_record_result(series, finish({"20", "21", "me"}));
  race::series_record_result(series, finish({"20", "me", "21"}));
  table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, "Test Series Final Standings");
  // Round 3 goes to rider 21 (69 moto points) before the player (67) and rider 20 (65).
  EXPECT_EQ(table.rows[0].cells,
            (std::vector<std::string>{"21", "90", "25 (2-1)", "20 (3)", "25 (2-1-2)", "20 (3)"}));
  EXPECT_EQ(table.rows[1].cells,
            (std::vector<std::string>{"20", "89", "22 (1-3)", "22 (2)", "20 (3-3-1)", "25 (1)"}));
  EXPECT_EQ(table.rows[2].cells[1], "89");

  race::series_reset(series);
  table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, "Next Event: Race 1");
  EXPECT_EQ(table.rows[0].cells[1], "0");
}

TEST(SeriesScreen, EightRoundsAPageAndLongNamesCut) {
  race::Series series = make_series(1, 10);
  series.name = std::string(1000, 'n');
  race::SeriesTable table = race::series_table(series, 1, "7");
  EXPECT_EQ(table.rounds, 10);
  EXPECT_EQ(table.pages, 2);
  EXPECT_EQ(table.heads, (std::vector<std::string>{"No.", "Total", "Rd 9", "Rd 10"}));
  EXPECT_EQ(race::series_table(series, 0, "7").heads.size(), 10u);
  EXPECT_EQ(race::series_table(series, 5, "7").heads.back(), "Rd 10");  // clamped
  for (int r = 0; r < 10; ++r) race::series_record_result(series, finish({"me", "20"}));
  table = race::series_table(series, 0, "7");
  EXPECT_EQ(table.title, std::string(900, 'n') + " Final Standings");
  EXPECT_EQ(table.rows[0].cells[1], "250");
}

}  // namespace
