// scene_bench.cpp -- frames per second on Rabbit Hill at 1280 x 720, on whatever GL the
// offscreen driver gives (a software renderer on a machine without a GPU): the chase, rider and
// trackside views with 1, 20 and 40 bikes on the default ground (BM_Views), and the chase view
// with 20 bikes for each "Terrain Rendering Method" (BM_ChaseView), and the chase and trackside
// views of 40 bikes with and without the models' levels of detail (BM_Levels). Reports the frame's
// counters (ground and model polygons, billboards, texture and shader changes) and the heap
// allocations a frame makes once the race is set up.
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
#include <string>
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

void draw(int view = render::kViewChase) {
  shell::camera_draw_view(view);
  shell::update_hud_input();
  render::draw_hud();
  render::terrain_refresh_slice();
  glFinish();
}

// Four race ticks and a frame of `view`. The trackside cameras turn after the watched bike
// each tick, as they do in the game while tracking.
void frame(int view = render::kViewChase) {
  for (int t = 0; t < 4; ++t) {
    shell::tool_race_tick();
    if (view == render::kViewTrackCamera) {
      render::camera_update_tick(view, shell::camera_input(), render::CameraControls{});
    }
  }
  draw(view);
}

// Turns the cameras to the rider in last place of `bikes`. The running order starts at the
// first timing gate: the race rides on (at most 30 s) until it has a last place. The local
// rider is left standing once the cameras leave him.
bool watch_last(int bikes) {
  for (int t = 0; t < 30 * sim::kTicksPerSecond; ++t) {
    shell::tool_race_tick();
    if (shell::tool_watch_place(bikes)) return true;
  }
  return false;
}

// Begins `race` (its bikes and ground set by the caller) for scene_bench at the window's size,
// the cameras turned to the last place when `last`. On failure the benchmark is skipped.
bool begin_race(benchmark::State& state, shell::ToolRace& race, bool last = false) {
  race.tool = "scene_bench";
  if (!shell::tool_race_begin(race)) {
    state.SkipWithError("no race");
    return false;
  }
  glViewport(0, 0, race.width, race.height);
  if (last && !watch_last(race.bikes)) {
    state.SkipWithError("no running order to watch the last rider from");
    shell::tool_race_end(false);
    return false;
  }
  return true;
}

// The frame's counters summed over the measured frames.
struct CounterSums {
  render::FrameCounters sum;
  void add(const render::FrameCounters& c) {
    sum.ground_polygons += c.ground_polygons;
    sum.model_polygons += c.model_polygons;
    sum.billboards += c.billboards;
    sum.texture_changes += c.texture_changes;
    sum.shader_changes += c.shader_changes;
  }
  void report(benchmark::State& state, double frames) const {
    state.counters["ground_polygons"] = sum.ground_polygons / frames;
    state.counters["model_polygons"] = sum.model_polygons / frames;
    state.counters["billboards"] = sum.billboards / frames;
    state.counters["texture_changes"] = sum.texture_changes / frames;
    state.counters["shader_changes"] = sum.shader_changes / frames;
  }
};

void BM_ChaseView(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  shell::ToolRace race;
  race.bikes = static_cast<int>(state.range(1));
  race.method = method;
  race.shaders = method >= render::kTerrainShadersCopy;
  if (!begin_race(state, race)) return;
  state.SetLabel(kMethods[method]);
  // Settle: the ground textures and the model cache fill, the riders get going.
  for (int i = 0; i < 30; ++i) frame();
  const long before = g_allocations.load();
  CounterSums sums;
  const int renders_before = render::ground_texture_renders();
  for (auto _ : state) {
    frame();
    sums.add(render::g_frame_counters);
  }
  // Read before the counters below, which allocate themselves.
  const long allocations = g_allocations.load() - before;
  const double frames = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  sums.report(state, frames);
  state.counters["ground_texture_renders"] =
      (render::ground_texture_renders() - renders_before) / frames;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
  shell::tool_race_end(false);
}

// Sets the trackside cameras tracking the watched bike, as the game's trackside view does, or
// back to the free camera.
void track_cameras(bool on) {
  render::g_cameras.tracking = on;
  shell::choose_track_camera(on ? 1 : 0);
}

const int kViews[] = {render::kViewChase, render::kViewRider, render::kViewTrackCamera};
const char* const kViewNames[] = {"chase", "rider", "trackside"};
// The chase view's frames a second of this run for each field size (1, 20, 40 bikes) and
// watched rider (the leader, the last), so that the other views can be given as a ratio of it:
// a busy machine moves the ratio far less.
double g_chase_fps[3][2] = {};

int field_index(int bikes) { return bikes <= 1 ? 0 : bikes <= 20 ? 1 : 2; }

// The chase, rider and trackside views on the default ground with 1, 20 and 40 bikes; the
// trackside cameras track the watched bike and switch along the lap. The cameras follow the
// leader (the local rider, away first) or, with `last`, the rider in last place, who has the
// whole field in front of him.
void BM_Views(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const int view = kViews[which];
  const bool last = state.range(2) != 0;
  shell::ToolRace race;
  race.bikes = static_cast<int>(state.range(1));
  if (!begin_race(state, race, last)) return;
  state.SetLabel(std::string(kViewNames[which]) + (last ? ", watching the last" : ""));
  if (view == render::kViewTrackCamera) track_cameras(true);
  for (int i = 0; i < 30; ++i) frame(view);
  const long before = g_allocations.load();
  CounterSums sums;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame(view);
    sums.add(render::g_frame_counters);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long allocations = g_allocations.load() - before;
  const double frames = static_cast<double>(state.iterations());
  const double fps = frames / seconds;
  const int field = field_index(race.bikes);
  double& chase = g_chase_fps[field][last ? 1 : 0];
  if (view == render::kViewChase) chase = fps;
  state.counters["fps"] = fps;
  if (chase > 0) state.counters["fps_vs_chase"] = fps / chase;
  sums.report(state, frames);
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
  if (view == render::kViewTrackCamera) track_cameras(false);
  shell::tool_race_end(false);
}

// The chase and trackside views with 40 bikes drawn three ways: every model at its finest
// ("--lod-scale" at its least), with the coarser levels from their distances (as the game
// draws), and every model at its coarsest (a huge "--lod-bias"): what the levels save, and
// what they could save at most. A fixed count of frames, so each way draws the same race.
void BM_Levels(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const int view = kViews[which];
  const int levels = static_cast<int>(state.range(1));
  shell::ToolRace race;
  race.bikes = 40;
  if (!begin_race(state, race)) return;
  const char* const kLevelNames[] = {"finest", "by distance", "coarsest"};
  state.SetLabel(std::string(kViewNames[which]) + ", " + kLevelNames[levels]);
  const render::RenderSettings saved = render::g_render_settings;
  if (levels == 0) render::g_render_settings.lod_scale = 1e-6;
  if (levels == 2) render::g_render_settings.lod_bias = 1e9;
  if (view == render::kViewTrackCamera) track_cameras(true);
  for (int i = 0; i < 30; ++i) frame(view);
  CounterSums sums;
  for (auto _ : state) {
    frame(view);
    sums.add(render::g_frame_counters);
  }
  if (view == render::kViewTrackCamera) track_cameras(false);
  render::g_render_settings = saved;
  const double frames = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  sums.report(state, frames);
  shell::tool_race_end(false);
}
BENCHMARK(BM_Levels)
    ->ArgsProduct({{0, 2}, {0, 1, 2}})
    ->ArgNames({"view", "levels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(100);

// Wall-clock seconds in each pass of the scene, the GL's work finished at every boundary.
using PassClock = std::chrono::steady_clock;
double g_pass_seconds[render::kScenePasses] = {};
int g_pass = -1;
PassClock::time_point g_pass_start;

void note_pass(int pass) {
  glFinish();
  const PassClock::time_point now = PassClock::now();
  if (g_pass >= 0) {
    g_pass_seconds[g_pass] += std::chrono::duration<double>(now - g_pass_start).count();
  }
  g_pass = pass < render::kScenePasses ? pass : -1;
  g_pass_start = now;
}

const char* const kPassNames[render::kScenePasses] = {"prepare", "terrain",    "sky",    "riders",
                                                      "statues", "billboards", "ghosts", "flares"};

// The chase view's frame with the default ground, pass by pass: the share of the frame each
// pass of the scene takes, the race ticks and what follows the scene (HUD, terrain refresh).
// Watching the leader of 20 (the target view) and the last of 40 (the heaviest).
// Finishing the GL's work at each boundary costs a little overlap of the passes.
void BM_ChasePasses(benchmark::State& state) {
  using Clock = PassClock;
  shell::ToolRace race;
  race.bikes = static_cast<int>(state.range(0));
  if (!begin_race(state, race, state.range(1) != 0)) return;
  for (int i = 0; i < 30; ++i) frame();
  for (double& s : g_pass_seconds) s = 0;
  render::g_scene_pass_hook = note_pass;
  double ticks = 0, scene = 0, after = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int t = 0; t < 4; ++t) shell::tool_race_tick();
    const Clock::time_point t1 = Clock::now();
    shell::camera_draw_view(render::kViewChase);
    glFinish();
    const Clock::time_point t2 = Clock::now();
    shell::update_hud_input();
    render::draw_hud();
    render::terrain_refresh_slice();
    glFinish();
    const Clock::time_point t3 = Clock::now();
    ticks += std::chrono::duration<double>(t1 - t0).count();
    scene += std::chrono::duration<double>(t2 - t1).count();
    after += std::chrono::duration<double>(t3 - t2).count();
  }
  render::g_scene_pass_hook = nullptr;
  const double total = ticks + scene + after;
  state.counters["fps"] = static_cast<double>(state.iterations()) / total;
  state.counters["share_ticks"] = ticks / total;
  double passes = 0;
  for (int p = 0; p < render::kScenePasses; ++p) {
    passes += g_pass_seconds[p];
    state.counters[std::string("share_") + kPassNames[p]] = g_pass_seconds[p] / total;
  }
  // The view's own work around the scene (cameras, the rider's view model).
  state.counters["share_view"] = (scene - passes) / total;
  state.counters["share_hud_refresh"] = after / total;
  shell::tool_race_end(false);
}
BENCHMARK(BM_ChasePasses)
    ->Args({20, 0})
    ->Args({40, 1})
    ->ArgNames({"bikes", "last"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);

void BM_PoseFromRings(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kDrawn = 20, kPosed = race::kHistorySlots;
  shell::ToolRace race;
  race.bikes = kDrawn;
  if (!begin_race(state, race)) return;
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

// The view varies fastest, so each field's chase view runs before its rider and trackside views.
// A fixed count of frames, so that every run draws the same race and the counters repeat.
BENCHMARK(BM_Views)
    ->ArgsProduct({{0, 1, 2}, {1, 20, 40}, {0}})
    ->ArgsProduct({{0, 1, 2}, {20, 40}, {1}})
    ->ArgNames({"view", "bikes", "last"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(100);

BENCHMARK(BM_ChaseView)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {20}})
    ->ArgNames({"method", "bikes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
