// race_tick_alloc_test.cpp -- a whole race tick allocates nothing once the race is set up: 40
// computer riders on Rabbit Hill through the game's own set-up and tick (korvex-race's race),
// from the gate drop through the first turns, with erosion and a demo being recorded. It counts
// through the benchmarks' replacement of the global operator new, which is why it is an
// executable of its own.
#include <gtest/gtest.h>

#include "allocation_count.h"
#include "content/generated_data.h"
#include "shell/shell.h"

namespace {

class RaceTickAllocation : public generated_data::GeneratedDataTest {};

TEST_F(RaceTickAllocation, FortyComputerRidersRaceWithoutAllocating) {
  shell::RaceToolOptions options;
  options.track = "rabbithill";
  options.riders = 40;
  options.laps = 5;
  options.seed = 3;
  options.erode = 50;
  options.record = home.file("race.kvdemo");
  std::string error;
  ASSERT_TRUE(shell::race_tool_begin(options, &error)) << error;
  // The first ticks load nothing either, but a few containers find their size as the field
  // lines up; count from one second in.
  for (int t = 0; t < sim::kTicksPerSecond; ++t) shell::race_tool_tick();
  const long before = bench_support::g_allocations.load();
  bool classified = false;
  while (!classified && shell::race_tool_progress().seconds < 6) {
    classified = shell::race_tool_tick();
  }
  const long allocations = bench_support::g_allocations.load() - before;
  const shell::RaceToolProgress progress = shell::race_tool_progress();
  shell::race_tool_end();
  EXPECT_EQ(allocations, 0);
  // The field raced: the gate dropped and the leader has passed a gate.
  EXPECT_FALSE(classified);
  EXPECT_GE(progress.seconds, 6);
  EXPECT_GE(progress.leader_gate, 1);
}

}  // namespace
