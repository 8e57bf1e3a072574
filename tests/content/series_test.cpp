// series_test.cpp -- every shipped points series loads against the shipped tracks, races a
// field of roster riders, and has the shape it is shipped for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "content/generated_data.h"
#include "data/data.h"
#include "race/race.h"
#include "shell/race_driver.h"
#include "shell/track_list.h"

namespace {

using SeriesContentTest = generated_data::GeneratedDataTest;

const std::vector<int> kPoints = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11,
                                  10, 9,  8,  7,  6,  5,  4,  3,  2,  1};

std::vector<int> first_places(const std::array<int, race::kSeriesParticipants>& points) {
  return std::vector<int>(points.begin(), points.begin() + race::kSeriesPointPlaces);
}

std::vector<int> padded(std::vector<int> points) {
  points.resize(race::kSeriesPointPlaces, 0);
  return points;
}

TEST_F(SeriesContentTest, EveryShippedSeriesLoadsWithARosterField) {
  const shell::TrackList tracks = shell::build_track_list(0);
  int files = 0;
  for (const char* const* name = data::data_names(); *name; ++name) {
    const std::string file = *name;
    if (file.size() < 7 || file.compare(file.size() - 7, 7, ".series") != 0) continue;
    ++files;
    race::Series series;
    series.file = file;
    data::DataStream* stream = data::open_data(("@" + file).c_str(), "rb");
    ASSERT_NE(stream, nullptr) << file;
    EXPECT_TRUE(race::read_series(stream, tracks.directories, series, false)) << file;
    data::close_data(stream);
    std::set<int> numbers;
    for (int number : series.numbers) {
      EXPECT_GE(number, 20) << file;
      EXPECT_LE(number, 20 + shell::kIdentities - 1) << file;
      EXPECT_TRUE(numbers.insert(number).second) << file << ": " << number << " twice";
    }
    EXPECT_TRUE(series.races.back().closes_round()) << file << ": the last round never closes";
  }
  EXPECT_GE(files, 2);
  race::read_series_list(tracks.directories, 0);
  EXPECT_EQ(static_cast<int>(race::g_series.size()), files);
  race::g_series.clear();
}

TEST_F(SeriesContentTest, TheNoviceCupAndTheChampionship) {
  const shell::TrackList tracks = shell::build_track_list(0);
  race::read_series_list(tracks.directories, 0);
  const race::Series* cup = nullptr;
  const race::Series* championship = nullptr;
  for (const race::Series& s : race::g_series) {
    if (s.file == "novice_cup.series") cup = &s;
    if (s.file == "championship.series") championship = &s;
  }
  ASSERT_NE(cup, nullptr);
  ASSERT_NE(championship, nullptr);

  EXPECT_EQ(cup->name, "Novice Cup");
  EXPECT_EQ(cup->skill, 0);
  EXPECT_EQ(cup->standings_file, "@novice_cup.series_standings");
  EXPECT_EQ(race::series_rounds(*cup).size(), 3u);
  for (const race::SeriesRace& r : cup->races) {
    EXPECT_TRUE(r.closes_round()) << r.name;
    EXPECT_EQ(first_places(r.round_points), padded(kPoints)) << r.name;
  }

  EXPECT_EQ(championship->skill, 1);
  const std::vector<race::SeriesRound> rounds = race::series_rounds(*championship);
  ASSERT_EQ(rounds.size(), 4u);
  std::set<std::string> circuits;
  for (const race::SeriesRound& round : rounds) {
    EXPECT_EQ(round.last - round.first, 1) << "two motos a round";
    const race::SeriesRace& first = championship->races[static_cast<std::size_t>(round.first)];
    const race::SeriesRace& last = championship->races[static_cast<std::size_t>(round.last)];
    EXPECT_FALSE(first.closes_round()) << first.name;
    EXPECT_EQ(first_places(first.moto_points), padded(kPoints)) << first.name;
    EXPECT_EQ(first_places(last.moto_points), padded(kPoints)) << last.name;
    EXPECT_EQ(first_places(last.round_points), padded(kPoints)) << last.name;
    EXPECT_EQ(first.track, last.track);
    circuits.insert(first.track);
  }
  EXPECT_EQ(circuits.size(), 4u) << "every round on another circuit";
  race::g_series.clear();
}

}  // namespace
