// race_bench.cpp -- race ticks per second of 1, 10 and 40 computer riders on Rabbit Hill through
// the game's own race set-up and race tick (korvex-race's race), with the share of each step of
// the tick and the heap allocations a tick makes once the race runs.
//
// Ticks a second are of this thread's processor time (one core), which the load of a shared
// machine moves far less than the wall clock (the benchmark's own "Time" column); the shares
// of the steps are measured in the same run and hold still. "rest_per_world_step" is the tick's
// cost outside the ODE world step against the world step's own: below 1, everything Korvex does
// costs less than ODE.
//
// Run from the game folder (it races with the game's data): build/game/race_bench
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

// Under callgrind (valgrind --tool=callgrind --collect-atstart=no), only the measured ticks are
// counted; elsewhere the request does nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "allocation_count.h"
#include "data/data.h"
#include "shell/shell.h"
#include "sim/sim.h"

using bench_support::g_allocations;

namespace {

// This thread's processor time (s): what one core spends on the race, whatever else runs on
// the machine (a busy machine stretches the wall clock, not this).
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock seconds in each step of `simulate_tick`, filled by the phase hook (the steady
// clock costs a few nanoseconds a reading, the processor clock a system call: the steps are
// timed with the one, shared out against the tick's wall time).
using Clock = std::chrono::steady_clock;
double g_phase_seconds[sim::kTickPhases] = {};
int g_phase = -1;
Clock::time_point g_phase_start;

void note_phase(int phase) {
  const Clock::time_point now = Clock::now();
  if (g_phase >= 0) {
    g_phase_seconds[g_phase] += std::chrono::duration<double>(now - g_phase_start).count();
  }
  g_phase = phase < sim::kTickPhases ? phase : -1;
  g_phase_start = now;
}

const char* const kPhaseNames[sim::kTickPhases] = {"ground_contacts", "bike_contacts", "roost",
                                                   "world_step",      "erosion",       "controls",
                                                   "bike_step",       "particles"};

// The per-user files the race writes (results) go to a folder of their own.
void private_user_folder() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "korvex-race-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  data::data_reset_for_test();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

void BM_RaceTick(benchmark::State& state) {
  private_user_folder();
  shell::RaceToolOptions options;
  options.track = "rabbithill";
  options.riders = static_cast<int>(state.range(0));
  options.laps = 20;
  options.seed = 1;
  std::string error;
  if (!shell::race_tool_begin(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Past the gate drop and the first turn's bunching: the field is racing.
  while (shell::race_tool_progress().seconds < 3) shell::race_tool_tick();

  for (double& s : g_phase_seconds) s = 0;
  g_phase = -1;
  sim::g_sim.phase_hook = note_phase;
  double tick_seconds = 0;  // wall clock
  const double cpu_before = cpu_seconds();
  const long before = g_allocations.load();
  CALLGRIND_TOGGLE_COLLECT;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    shell::race_tool_tick();
    tick_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  CALLGRIND_TOGGLE_COLLECT;
  const double cpu = cpu_seconds() - cpu_before;
  const long allocations = g_allocations.load() - before;
  sim::g_sim.phase_hook = nullptr;

  const double ticks = static_cast<double>(state.iterations());
  state.counters["ticks_per_s"] = ticks / cpu;
  state.counters["real_time_x"] = ticks / cpu / sim::kTicksPerSecond;
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / ticks;
  double simulated = 0;
  for (int p = 0; p < sim::kTickPhases; ++p) {
    simulated += g_phase_seconds[p];
    state.counters[std::string("share_") + kPhaseNames[p]] = g_phase_seconds[p] / tick_seconds;
  }
  // The race tick around the simulation: replay, timing, recording.
  state.counters["share_race"] = (tick_seconds - simulated) / tick_seconds;
  const double world = g_phase_seconds[sim::kPhaseWorldStep];
  state.counters["rest_per_world_step"] = world > 0 ? (tick_seconds - world) / world : 0;
  shell::race_tool_end();
}
// A fixed count of ticks (8 s of racing) so that the race is set up once per rider count.
BENCHMARK(BM_RaceTick)
    ->Arg(1)
    ->Arg(10)
    ->Arg(40)
    ->ArgName("riders")
    ->Iterations(1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
