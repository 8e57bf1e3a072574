// fuzz_series.cpp -- the series file and standings readers on arbitrary text.
//
// The input is read as a series file and, against a small series of its own when it is no
// series (or against the series it is), as a standings file. Whatever it says, a series that
// loads has 2 to 160 participants and races on installed tracks; the standings count at
// most the series' races with every position inside the field; and the rankings, the
// standings, the series screen and a recorded race stay inside the field too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data.h"
#include "fuzz_support.h"
#include "race/race.h"

namespace {

using fuzz_support::check;

std::string g_input;
const std::vector<std::string> kTracks = {"practice", "rabbithill"};

// Two riders, a round of two motos and a round of one race.
race::Series small_series() {
  race::Series series;
  series.numbers = {21, 45};
  for (int r = 0; r < 3; ++r) {
    race::SeriesRace race;
    race.name = "R";
    race.track = "practice";
    race.track_index = 0;
    race.extra_laps = 1;
    race.moto_points[0] = 5;
    race.moto_points[1] = 3;
    if (r != 0) race.round_points[0] = 10;
    race.result.assign(3, 0);
    race.round_position.assign(3, 0);
    series.races.push_back(race);
  }
  return series;
}

void check_series(race::Series& series) {
  const int count = series.participants();
  check(count >= 2 && count <= race::kSeriesParticipants);
  check(series.completed >= 0 && series.completed <= static_cast<int>(series.races.size()));
  for (int r = 0; r < series.completed; ++r) {
    const race::SeriesRace& race = series.races[static_cast<std::size_t>(r)];
    check(static_cast<int>(race.result.size()) == count);
    for (int p : race.result) check(p >= 0 && p < count);
    for (int p : race.round_position) check(p >= 0 && p < count);
  }
  check(static_cast<int>(race::series_standings(series).size()) == count);
  const race::SeriesTable first = race::series_table(series, 0, "7");
  for (int page = 0; page < first.pages && page < 4; ++page) {
    const race::SeriesTable table = race::series_table(series, page, "7");
    check(static_cast<int>(table.rows.size()) == count);
    for (const race::SeriesTableRow& row : table.rows)
      check(row.cells.size() == table.heads.size());
  }
  // A race recorded with the field in file order and the player last.
  std::vector<race::SeriesFinisher> classification;
  for (int number : series.numbers) classification.push_back({std::to_string(number), false, true});
  classification.push_back({"7", true, true});
  const int before = series.completed;
  const bool recorded = race::series_record_result(series, classification);
  check(recorded == (before < static_cast<int>(series.races.size())));
  if (recorded) {
    for (int p : series.races[static_cast<std::size_t>(before)].result) check(p >= 0 && p < count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_input = fuzz_support::input_path("series");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  race::Series series;
  data::DataStream* stream = fuzz_support::open_input(g_input, bytes, size);
  const bool loaded = race::read_series(stream, kTracks, series, false);
  data::close_data(stream);
  if (loaded) {
    check(!series.races.empty());
    for (const race::SeriesRace& race : series.races) {
      check(race.track_index >= 0 && race.track_index < static_cast<int>(kTracks.size()));
      check(race.minutes >= 0 && race.extra_laps >= 0);
    }
  } else {
    series = small_series();
  }
  stream = fuzz_support::open_input(g_input, bytes, size);
  race::read_standings(stream, series);
  data::close_data(stream);
  check_series(series);
  return 0;
}
