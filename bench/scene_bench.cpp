// scene_bench.cpp -- frames per second of the chase view on Rabbit Hill at 1280 x 720, with 1
// and with 20 bikes, for each "Terrain Rendering Method", on whatever GL the offscreen driver
// gives (a software renderer on a machine without a GPU). Reports the frame's counters (ground
// and model polygons, billboards, texture and shader changes) and the heap allocations a frame
// makes once the race is set up.
//
// The race rides on between frames (four ticks a frame, about 32 frames a second of game
// time), so the ground texture windows move as they do in play.
//
// BM_PoseFromRings measures what a full network race adds to a frame: 160 riders posed from
// their state rings, against the drawing of the same run's frames (a ratio that a busy machine
// does not move).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_count.h"
#include "race/race.h"
#include "render/render.h"
#include "shell/catalogue.h"
#include "shell/shell.h"
#include "sim/sim.h"

using bench_support::g_allocations;

namespace {

const char* const kMethods[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                "Shaders/Direct"};

void draw() {
  shell::camera_draw_view(render::kViewChase);
  shell::update_hud_input();
  render::draw_hud();
  render::terrain_refresh_slice();
  glFinish();
}

void frame() {
  for (int t = 0; t < 4; ++t) shell::tool_race_tick();
  draw();
}

void BM_ChaseView(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  shell::ToolRace race;
  race.tool = "scene_bench";
  race.bikes = static_cast<int>(state.range(1));
  race.method = method;
  race.shaders = method >= render::kTerrainShadersCopy;
  if (!shell::tool_race_begin(race)) {
    state.SkipWithError("no race");
    return;
  }
  state.SetLabel(kMethods[method]);
  glViewport(0, 0, race.width, race.height);
  // Settle: the ground textures and the model cache fill, the riders get going.
  for (int i = 0; i < 30; ++i) frame();
  const long before = g_allocations.load();
  render::FrameCounters sum;
  const int renders_before = render::ground_texture_renders();
  for (auto _ : state) {
    frame();
    const render::FrameCounters& c = render::g_frame_counters;
    sum.ground_polygons += c.ground_polygons;
    sum.model_polygons += c.model_polygons;
    sum.billboards += c.billboards;
    sum.texture_changes += c.texture_changes;
    sum.shader_changes += c.shader_changes;
  }
  // Read before the counters below, which allocate themselves.
  const long allocations = g_allocations.load() - before;
  const double frames = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["ground_polygons"] = sum.ground_polygons / frames;
  state.counters["model_polygons"] = sum.model_polygons / frames;
  state.counters["billboards"] = sum.billboards / frames;
  state.counters["texture_changes"] = sum.texture_changes / frames;
  state.counters["shader_changes"] = sum.shader_changes / frames;
  state.counters["ground_texture_renders"] =
      (render::ground_texture_renders() - renders_before) / frames;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
  shell::tool_race_end(false);
}

void BM_PoseFromRings(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kDrawn = 20, kPosed = race::kHistorySlots;
  shell::ToolRace race;
  race.tool = "scene_bench";
  race.bikes = kDrawn;
  if (!shell::tool_race_begin(race)) {
    state.SkipWithError("no race");
    return;
  }
  glViewport(0, 0, race.width, race.height);
  for (int i = 0; i < 30; ++i) frame();
  // The rings fill as a network race fills them: a state of every rider each four ticks, here
  // the drawn riders' states handed round the 160 slots.
  static race::History history;
  race::history_clear(history);
  for (int k = 0; k < 8; ++k) {
    for (int t = 0; t < race::kSampleInterval; ++t) shell::tool_race_tick();
    sim::StateRecord drawn[kDrawn];
    for (int i = 0; i < kDrawn; ++i) sim::state_pack(shell::tool_race_bike(i), &drawn[i]);
    for (int slot = 0; slot < kPosed; ++slot) {
      race::add_state(history, slot, drawn[slot % kDrawn], sim::g_sim.tick);
    }
  }
  // Bikes of their own, posed and never stepped (the race does not tick from here on).
  const sim::BikeInfo* info = shell::find_bike_info("crf450(2013)");
  std::vector<sim::Bike*> posed;
  for (int slot = 0; slot < kPosed; ++slot) posed.push_back(sim::bike_create(info, slot, "1"));
  // Between the last two records: interpolated, with the velocities between them.
  const int at = sim::g_sim.tick - race::kSampleInterval / 2;
  double pose_seconds = 0, draw_seconds = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int slot = 0; slot < kPosed; ++slot) {
      race::pose_from_history(history, slot, posed[static_cast<std::size_t>(slot)], at, 6);
    }
    const Clock::time_point t1 = Clock::now();
    draw();
    const Clock::time_point t2 = Clock::now();
    pose_seconds += std::chrono::duration<double>(t1 - t0).count();
    draw_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["pose_160_ms"] = 1000 * pose_seconds / frames;
  state.counters["frame_ms"] = 1000 * draw_seconds / frames;
  state.counters["pose_share_of_frame"] = pose_seconds / draw_seconds;
  for (sim::Bike* bike : posed) sim::bike_destroy(bike);
  shell::tool_race_end(false);
}

}  // namespace

// A fixed count of frames, so that the race and the 160 rings are set up once.
BENCHMARK(BM_PoseFromRings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

BENCHMARK(BM_ChaseView)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 20}})
    ->ArgNames({"method", "bikes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
