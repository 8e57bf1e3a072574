// series_races.cpp -- racing a points series: a series event's race set-up with the series'
// field, and its result recorded into the series when the race is classified.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "race/race.h"
#include "shell/race_driver.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/track_list.h"

namespace shell {

namespace {

// The player's gate in a series race: Gate 20, as on the New Race page.
constexpr int kPlayerSlot = 19;

// Lineup values >= this pick the roster rider numbered value - kLineupNumbered.
constexpr int kLineupNumbered = 1000;

}  // namespace

void series_lineup(const race::Series& series, int lineup[kRiderSlots]) {
  std::fill(lineup, lineup + kRiderSlots, 0);
  lineup[kPlayerSlot] = 1;
  // The gates beside the player's, nearest first and alternating sides, then the rows behind.
  std::vector<int> gates;
  for (int d = 1; static_cast<int>(gates.size()) < kLineupSlots - 1; ++d) {
    if (kPlayerSlot - d >= 0) gates.push_back(kPlayerSlot - d);
    if (kPlayerSlot + d < kLineupSlots) gates.push_back(kPlayerSlot + d);
  }
  for (int slot = kLineupSlots; slot < kRiderSlots; ++slot) gates.push_back(slot);
  for (std::size_t i = 0; i < series.numbers.size() && i < gates.size(); ++i) {
    lineup[gates[i]] = kLineupNumbered + series.numbers[i];
  }
}

bool start_series_race(int index, int event, bool record) {
  if (index < 0 || index >= static_cast<int>(race::g_series.size())) return false;
  const race::Series& series = race::g_series[static_cast<std::size_t>(index)];
  if (event < 0 || event >= static_cast<int>(series.races.size())) return false;
  const race::SeriesRace& event_race = series.races[static_cast<std::size_t>(event)];
  int lineup[kRiderSlots];
  series_lineup(series, lineup);
  // The race set-up takes the chosen track; the player's own choice is kept for New Race.
  const std::string chosen = g_settings.track;
  const int chosen_index = g_settings.track_index;
  g_settings.track = event_race.track;
  const int time_limit = event_race.minutes * 60 * sim::kTicksPerSecond;
  setup_race(lineup, false, g_settings.record.index == 1, time_limit, event_race.extra_laps,
             series.skill);
  g_settings.track = chosen;
  g_settings.track_index = chosen_index;
  if (!g_race.race_loaded) return false;
  g_race.series = index;
  g_race.series_event = event;
  // Only the series' next event is recorded; any other race of it is practice.
  g_race.series_record = record && event == series.completed;
  return true;
}

void record_series_race() {
  if (!g_race.series_record || g_race.series < 0 ||
      g_race.series >= static_cast<int>(race::g_series.size())) {
    return;
  }
  g_race.series_record = false;  // one record per race
  race::Series& series = race::g_series[static_cast<std::size_t>(g_race.series)];
  if (g_race.series_event != series.completed) return;
  const race::Timing& timing = race::g_timing;
  std::vector<race::SeriesFinisher> classification;
  for (int i = 0; i < timing.classification_length; ++i) {
    const int slot = timing.classification[static_cast<std::size_t>(i)].slot;
    race::SeriesFinisher finisher;
    finisher.number = g_race.slots[slot].number;
    finisher.local = slot == g_race.local_slot;
    finisher.finished = timing.bikes[static_cast<std::size_t>(slot)].finished;
    classification.push_back(finisher);
  }
  if (!race::series_record_result(series, classification)) return;
  if (!race::write_standings(series)) {
    platform::messagef("Can't write '%s'\n", series.standings_file.c_str());
  }
}

void reset_series(int index) {
  if (index < 0 || index >= static_cast<int>(race::g_series.size())) return;
  race::Series& series = race::g_series[static_cast<std::size_t>(index)];
  race::series_reset(series);
  // Written now, so that the reset holds when the game is next started.
  if (!race::write_standings(series)) {
    platform::messagef("Can't write '%s'\n", series.standings_file.c_str());
  }
}

race::SeriesTable series_screen(int index, int page) {
  if (index < 0 || index >= static_cast<int>(race::g_series.size())) return race::SeriesTable{};
  return race::series_table(race::g_series[static_cast<std::size_t>(index)], page,
                            g_rider_setup.number);
}

}  // namespace shell
