// series.cpp -- points series: the series files, the standings file, recording a race's
// result, round rankings, the standings and the series screen's texts.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "platform/platform.h"
#include "race/race.h"

namespace race {

std::vector<Series> g_series;

namespace {

constexpr const char* kSkillWords[] = {"Novice", "Amateur", "Expert"};
constexpr const char* kSeriesSuffix = ".series";
// A standings line holds at most 160 numbers of at most three digits and a space each; a
// longer one is no standings line, and reading stops there.
constexpr std::size_t kStandingsLineLimit = 16 * kSeriesParticipants;

void skip_space(data::DataStream* stream) {
  while (std::isspace(data::ds_peek(stream))) data::ds_getc(stream);
}

// A name in double quotes (spaces allowed, no quote inside) or, failing that, one word; at
// most 1023 characters either way. False at the end of the input or for a quoted name
// that does not close within them.
bool read_name(data::DataStream* stream, std::string& name) {
  char buffer[1024] = {};
  skip_space(stream);
  if (data::ds_peek(stream) == '"') {
    data::ds_getc(stream);
    if (data::ds_peek(stream) == '"') {
      data::ds_getc(stream);
      name.clear();
      return true;
    }
    if (data::ds_scanf(stream, "%1023[^\"]\"", buffer) != 1) return false;
  } else if (data::ds_scanf(stream, "%1023s", buffer) != 1) {
    return false;
  }
  name = buffer;
  return true;
}

bool read_int(data::DataStream* stream, int& value) {
  return data::ds_scanf(stream, " %d", &value) == 1;
}

// The 40 points of a file's table into the first places of a 160-place one.
bool read_points(data::DataStream* stream, std::array<int, kSeriesParticipants>& points) {
  points.fill(0);
  for (int i = 0; i < kSeriesPointPlaces; ++i) {
    if (!read_int(stream, points[static_cast<std::size_t>(i)])) return false;
  }
  return true;
}

bool read_race(data::DataStream* stream, const std::vector<std::string>& installed_tracks,
               SeriesRace& race) {
  if (!read_name(stream, race.name) || !read_name(stream, race.track)) return false;
  const auto found = std::find(installed_tracks.begin(), installed_tracks.end(), race.track);
  if (found == installed_tracks.end()) return false;
  race.track_index = static_cast<int>(found - installed_tracks.begin());
  if (data::ds_scanf(stream, " %d %d", &race.minutes, &race.extra_laps) != 2) return false;
  // A race of no length could never be run, and one of negative length less so.
  if (race.minutes < 0 || race.extra_laps < 0 || (race.minutes == 0 && race.extra_laps == 0)) {
    return false;
  }
  return read_points(stream, race.moto_points) && read_points(stream, race.round_points);
}

bool ends_with(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Reads one standings line: exactly `count` positions of 1 .. count, then the line's end.
bool read_standings_line(data::DataStream* stream, int count, std::vector<int>& positions) {
  std::string line;
  for (int c = data::ds_getc(stream);; c = data::ds_getc(stream)) {
    if (c < 0) return false;  // cut short: the line never ended
    if (c == '\n') break;
    if (line.size() >= kStandingsLineLimit) return false;
    line.push_back(static_cast<char>(c));
  }
  data::TextStream text(line.c_str());
  data::DataStream* in = text.stream();
  if (!in) return false;
  positions.assign(static_cast<std::size_t>(count), 0);
  for (int& position : positions) {
    if (data::ds_scanf(in, " %d", &position) != 1 || position < 1 || position > count) {
      return false;
    }
  }
  skip_space(in);
  return data::ds_peek(in) < 0;
}

std::string format_int(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One round's cell of a participant's row.
std::string round_cell(const Series& series, const SeriesRound& round, int participant) {
  const auto at = [&](int race) -> const SeriesRace& {
    return series.races[static_cast<std::size_t>(race)];
  };
  const auto moto = [&](int race) {
    return at(race).result[static_cast<std::size_t>(participant)] + 1;
  };
  const int count = round.last - round.first + 1;
  char text[64];
  const SeriesRace& closing = at(round.last);
  if (closing.closes_round() && round.last < series.completed) {
    const int position = closing.round_position[static_cast<std::size_t>(participant)];
    const int points = closing.round_points[static_cast<std::size_t>(position)];
    if (count == 2) {
      std::snprintf(text, sizeof text, "%d (%d-%d)", points, moto(round.first), moto(round.last));
    } else if (count == 3) {
      std::snprintf(text, sizeof text, "%d (%d-%d-%d)", points, moto(round.first),
                    moto(round.first + 1), moto(round.last));
    } else {
      std::snprintf(text, sizeof text, "%d (%d)", points, position + 1);
    }
    return text;
  }
  const int done = std::min(series.completed, round.last + 1) - round.first;
  // A round of two or three motos under way shows the motos run so far.
  if (done <= 0 || count > 3) return "-";
  std::string cell = "- (";
  for (int race = round.first; race < round.first + done; ++race) {
    cell += std::to_string(moto(race)) + "-";
  }
  return cell + ")";
}

}  // namespace

bool read_series(data::DataStream* stream, const std::vector<std::string>& installed_tracks,
                 Series& series, bool verbose) {
  if (!stream || !read_name(stream, series.name)) return false;
  if (verbose) platform::log("series %s (%s)\n", series.file.c_str(), series.name.c_str());
  int riders = 0;
  char skill[1024] = {};
  if (data::ds_scanf(stream, " %d %1023s", &riders, skill) != 2) return false;
  if (riders < 1 || riders + 1 > kSeriesParticipants) return false;
  series.skill = 2;  // a word that names no skill means Expert
  for (int k = 0; k < 3; ++k) {
    if (std::strcmp(skill, kSkillWords[k]) == 0) series.skill = k;
  }
  series.numbers.assign(static_cast<std::size_t>(riders), 0);
  for (int& number : series.numbers) {
    if (!read_int(stream, number)) return false;
  }
  int races = 0;
  if (!read_int(stream, races) || races < 1) return false;
  series.races.clear();
  // Races are added as they are read, so a count far beyond the file costs nothing.
  for (int i = 0; i < races; ++i) {
    SeriesRace race;
    if (!read_race(stream, installed_tracks, race)) return false;
    if (verbose) platform::log("  event %s (%s)\n", race.track.c_str(), race.name.c_str());
    race.result.assign(static_cast<std::size_t>(series.participants()), 0);
    race.round_position.assign(static_cast<std::size_t>(series.participants()), 0);
    series.races.push_back(std::move(race));
  }
  series.completed = 0;
  return true;
}

void read_series_list(const std::vector<std::string>& installed_tracks, int debug_level) {
  g_series.clear();
  for (const char* const* name = data::data_names(); *name; ++name) {
    if (!ends_with(*name, kSeriesSuffix)) continue;
    Series series;
    series.file = *name;
    series.standings_file = "@" + series.file + "_standings";
    const std::string data_name = "@" + series.file;
    data::DataStream* stream = data::open_data(data_name.c_str(), "rb");
    const bool ok = read_series(stream, installed_tracks, series, debug_level >= 1);
    data::close_data(stream);
    if (!ok) continue;
    load_standings(series);
    g_series.push_back(std::move(series));
  }
}

int read_standings(data::DataStream* stream, Series& series) {
  series.completed = 0;
  std::vector<int> positions;
  while (stream && series.completed < static_cast<int>(series.races.size()) &&
         read_standings_line(stream, series.participants(), positions)) {
    SeriesRace& race = series.races[static_cast<std::size_t>(series.completed)];
    for (std::size_t p = 0; p < positions.size(); ++p) race.result[p] = positions[p] - 1;
    ++series.completed;
  }
  series_round_rankings(series);
  return series.completed;
}

void load_standings(Series& series) {
  data::DataStream* stream = data::open_data(series.standings_file.c_str(), "rb");
  read_standings(stream, series);
  data::close_data(stream);
}

bool write_standings(const Series& series) {
  const std::string temporary = series.standings_file + ".tmp";
  data::DataStream* out = data::open_data(temporary.c_str(), "wb");
  if (!out) return false;
  for (int r = 0; r < series.completed; ++r) {
    for (const int position : series.races[static_cast<std::size_t>(r)].result) {
      data::ds_printf(out, "%d ", position + 1);
    }
    data::ds_puts(out, "\n");
  }
  const bool written = data::ds_flush(out) == 0 && !std::ferror(out->file);
  data::close_data(out);
  // Only a whole file replaces the old one: a failed write keeps the standings there were.
  return written && data::replace_data(temporary.c_str(), series.standings_file.c_str()) == 1;
}

void series_round_rankings(Series& series) {
  const std::size_t count = static_cast<std::size_t>(series.participants());
  std::vector<int> accumulated(count, 0);
  std::vector<int> order(count);
  for (int r = 0; r < series.completed; ++r) {
    SeriesRace& race = series.races[static_cast<std::size_t>(r)];
    for (std::size_t p = 0; p < count; ++p) {
      accumulated[p] += race.moto_points[static_cast<std::size_t>(race.result[p])];
    }
    if (!race.closes_round()) continue;
    for (std::size_t p = 0; p < count; ++p) order[p] = static_cast<int>(p);
    // Level on points, the round's last race decides.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
      if (accumulated[i] != accumulated[j]) return accumulated[i] > accumulated[j];
      return race.result[i] < race.result[j];
    });
    for (std::size_t k = 0; k < count; ++k) {
      race.round_position[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    }
    // The next round starts level.
    std::fill(accumulated.begin(), accumulated.end(), 0);
  }
}

bool series_record_result(Series& series, const std::vector<SeriesFinisher>& classification) {
  if (series.completed >= static_cast<int>(series.races.size())) return false;
  const int riders = static_cast<int>(series.numbers.size());
  SeriesRace& race = series.races[static_cast<std::size_t>(series.completed)];
  race.result.assign(static_cast<std::size_t>(riders + 1), riders);
  std::vector<char> placed(static_cast<std::size_t>(riders + 1), 0);
  int next = 0;
  for (const SeriesFinisher& finisher : classification) {
    if (!finisher.finished) continue;
    // The player is known by being the local rider, never by number: a player who wears a
    // series rider's number must not take that rider's place.
    int participant = -1;
    if (finisher.local) {
      participant = riders;
    } else {
      for (int p = 0; p < riders; ++p) {
        if (!placed[static_cast<std::size_t>(p)] &&
            std::to_string(series.numbers[static_cast<std::size_t>(p)]) == finisher.number) {
          participant = p;
          break;
        }
      }
    }
    if (participant < 0 || placed[static_cast<std::size_t>(participant)]) continue;
    placed[static_cast<std::size_t>(participant)] = 1;
    race.result[static_cast<std::size_t>(participant)] = next++;
  }
  ++series.completed;
  series_round_rankings(series);
  return true;
}

void series_reset(Series& series) { series.completed = 0; }

std::vector<SeriesStanding> series_standings(const Series& series) {
  const int count = series.participants();
  std::vector<SeriesStanding> standings(static_cast<std::size_t>(count));
  const SeriesRace* latest = nullptr;
  for (int p = 0; p < count; ++p) standings[static_cast<std::size_t>(p)].participant = p;
  for (int r = 0; r < series.completed; ++r) {
    const SeriesRace& race = series.races[static_cast<std::size_t>(r)];
    if (!race.closes_round()) continue;
    latest = &race;
    for (int p = 0; p < count; ++p) {
      const int position = race.round_position[static_cast<std::size_t>(p)];
      standings[static_cast<std::size_t>(p)].total +=
          race.round_points[static_cast<std::size_t>(position)];
    }
  }
  std::stable_sort(standings.begin(), standings.end(),
                   [latest](const SeriesStanding& a, const SeriesStanding& b) {
                     if (a.total != b.total) return a.total > b.total;
                     if (!latest) return false;
                     return latest->round_position[static_cast<std::size_t>(a.participant)] <
                            latest->round_position[static_cast<std::size_t>(b.participant)];
                   });
  return standings;
}

std::vector<SeriesRound> series_rounds(const Series& series) {
  std::vector<SeriesRound> rounds;
  int first = 0;
  const int count = static_cast<int>(series.races.size());
  for (int r = 0; r < count; ++r) {
    // A series whose last races close no round still shows them as a round of their own.
    if (series.races[static_cast<std::size_t>(r)].closes_round() || r == count - 1) {
      rounds.push_back({first, r});
      first = r + 1;
    }
  }
  return rounds;
}

SeriesTable series_table(const Series& series, int page, const std::string& player_number) {
  SeriesTable table;
  char title[1024];
  if (series.completed < static_cast<int>(series.races.size())) {
    std::snprintf(title, sizeof title, "Next Event: %.900s",
                  series.races[static_cast<std::size_t>(series.completed)].name.c_str());
  } else {
    std::snprintf(title, sizeof title, "%.900s Final Standings", series.name.c_str());
  }
  table.title = title;
  const std::vector<SeriesRound> rounds = series_rounds(series);
  table.rounds = static_cast<int>(rounds.size());
  table.pages = std::max(1, (table.rounds + kSeriesRoundsPerPage - 1) / kSeriesRoundsPerPage);
  page = std::clamp(page, 0, table.pages - 1);
  const int first = page * kSeriesRoundsPerPage;
  const int end = std::min(first + kSeriesRoundsPerPage, table.rounds);
  table.heads = {"No.", "Total"};
  for (int k = first; k < end; ++k) table.heads.push_back(format_int("Rd %d", k + 1));
  const int riders = static_cast<int>(series.numbers.size());
  for (const SeriesStanding& standing : series_standings(series)) {
    SeriesTableRow row;
    row.player = standing.participant == riders;
    row.cells.push_back(
        row.player
            ? player_number
            : format_int("%d", series.numbers[static_cast<std::size_t>(standing.participant)]));
    row.cells.push_back(format_int("%d", standing.total));
    for (int k = first; k < end; ++k) {
      row.cells.push_back(
          round_cell(series, rounds[static_cast<std::size_t>(k)], standing.participant));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace race
