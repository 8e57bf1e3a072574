// series.cpp -- the shipped points series: a short novice cup and a full championship over
// the shipped tracks, each against a field of roster riders.
//
// A series is a list of rounds; a round of one race scores its finishing order, a round of
// motos adds the motos' points and ranks the round on them. A round on a new track is one
// more line in a table below.
#include <string>
#include <vector>

#include "content/content.h"

namespace content {

namespace {

// Points for positions 1 to 20 of a race or a round; 21st and later score nothing.
const std::vector<int> kPoints = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11,
                                  10, 9,  8,  7,  6,  5,  4,  3,  2,  1};

struct Round {
  const char* name;   // shown as the next event ("Next Event: ...")
  const char* track;  // the track's directory
  int minutes;        // the race's time, then its laps
  int laps;
};

struct SeriesPlan {
  const char* file;
  const char* name;
  const char* skill;        // "Novice", "Amateur" or "Expert"
  std::vector<int> riders;  // roster numbers
  int motos;                // races a round
  std::vector<Round> rounds;
};

// The 40 points a series file gives a table: the table's, then zeros.
std::string points_line(const std::vector<int>& table) {
  std::string line;
  for (int place = 0; place < 40; ++place) {
    line += std::to_string(place < static_cast<int>(table.size()) ? table[place] : 0);
    line += place + 1 < 40 ? " " : "\n";
  }
  return line;
}

std::string series_text(const SeriesPlan& plan) {
  std::string text =
      format("\"%s\"\n%d %s\n", plan.name, static_cast<int>(plan.riders.size()), plan.skill);
  for (std::size_t i = 0; i < plan.riders.size(); ++i) {
    text += std::to_string(plan.riders[i]) + (i + 1 < plan.riders.size() ? " " : "\n");
  }
  text += std::to_string(plan.rounds.size() * plan.motos) + "\n";
  for (const Round& round : plan.rounds) {
    for (int moto = 1; moto <= plan.motos; ++moto) {
      const std::string name =
          plan.motos == 1 ? round.name : format("%s Moto %d", round.name, moto);
      text += format("\"%s\" %s %d %d\n", name.c_str(), round.track, round.minutes, round.laps);
      text += points_line(kPoints);
      // Only a round's last moto gives round points: the earlier ones only add moto points.
      text += points_line(moto == plan.motos ? kPoints : std::vector<int>{});
    }
  }
  return text;
}

std::vector<SeriesPlan> series_plans() {
  return {
      // Three one-lap races for a new rider against three novices: over in a few minutes.
      {"novice_cup.series",
       "Novice Cup",
       "Novice",
       {24, 41, 63},
       1,
       {
           {"Practice Arena Opener", "practice", 0, 1},
           {"Foundry Stadium Sprint", "foundry", 0, 1},
           {"Rabbit Hill Final", "rabbithill", 0, 1},
       }},
      // Four rounds of two motos against nine amateurs, each on another circuit.
      {"championship.series",
       "Korvex Championship",
       "Amateur",
       {22, 27, 33, 38, 42, 51, 66, 81, 95},
       2,
       {
           {"Rabbit Hill", "rabbithill", 0, 2},
           {"Gull Bay Sands", "gullbay", 0, 2},
           {"Iron Ridge", "ironridge", 0, 2},
           {"Foundry Stadium", "foundry", 0, 4},
       }},
  };
}

}  // namespace

void write_series(Output& out) {
  for (const SeriesPlan& plan : series_plans()) write_file(out, plan.file, series_text(plan));
}

}  // namespace content
