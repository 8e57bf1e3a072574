// pilot_test.cpp -- computer riders: personalities, the start at the gate, the plan a leader
// rides by.
#include <gtest/gtest.h>

#include <string>

#include "ai/pilot.h"
#include "race/race.h"
#include "sim/bike_fixtures.h"
#include "support/test_support.h"

namespace {

TEST(Personalities, ByNameAndUnknownNames) {
  test_support::LogCapture log("pilot.log");
  log.start();
  EXPECT_EQ(ai::find_personality("kestrel"), 1);
  EXPECT_EQ(ai::find_personality("harrier"), 2);
  EXPECT_EQ(ai::find_personality("merlin"), 3);
  EXPECT_EQ(ai::find_personality("tester"), 4);
  EXPECT_EQ(ai::find_personality("albatross"), 1);
  EXPECT_EQ(ai::find_personality(""), 1);  // the placeholder is never chosen by name
  const std::string text = log.text();
  EXPECT_NE(text.find("auto pilot personality 'albatross' not found"), std::string::npos);
}

// A computer rider standing at the gate of a race whose gate drops at 13 s.
class StartTest : public bike_fixtures::BikeTest {
 protected:
  void SetUp() override {
    BikeTest::SetUp();
    bike_ = sim::bike_create(&info_, 0, "20");
    sim::bike_place(bike_);
    bikes_[0] = bike_;
    ai::g_pilot_race.bikes = bikes_;
    ai::g_pilot_race.count = 1;
    ai::g_pilot_race.start_tick = kDrop;
    ai::g_pilot_race.ready_tick = 5 * sim::kTicksPerSecond;
    race::RaceRules rules;
    rules.start_tick = kDrop;
    race::timing_setup(race::g_timing, race::g_track, rules);
  }
  void TearDown() override {
    sim::bike_destroy(bike_);
    BikeTest::TearDown();
  }
  // Seconds after the drop at which the rider lets the clutch out, or -1 before the drop.
  double launch_after_drop(const char* personality, unsigned seed) {
    ai::pilots_setup(seed);
    ai::pilot_begin(0, true, personality);
    for (int tick = 0; tick < kDrop + 2 * sim::kTicksPerSecond; ++tick) {
      sim::g_sim.tick = tick;
      ai::g_pilot_race.now_seconds = static_cast<double>(tick) / sim::kTicksPerSecond;
      ai::auto_pilot_step(bike_);
      if (tick < kDrop && bike_->controls.clutch > 0) return -1;
      if (bike_->controls.clutch > 0) {
        // The launch: full throttle, brakes off, the foot coming up as the clutch goes out.
        EXPECT_EQ(bike_->controls.throttle, 1);
        EXPECT_EQ(bike_->controls.front_brake, 0);
        EXPECT_LT(bike_->controls.dab, 1);
        return static_cast<double>(tick - kDrop) / sim::kTicksPerSecond;
      }
    }
    return 1e9;
  }
  static constexpr int kDrop = 13 * sim::kTicksPerSecond;
  sim::BikeInfo info_ = bike_fixtures::model_without_files();
  sim::Bike* bike_ = nullptr;
  sim::Bike* bikes_[2] = {};
};

TEST_F(StartTest, ReactionsFollowThePersonality) {
  struct Case {
    const char* personality;
    double earliest, latest;  // s after the drop
  };
  const Case cases[] = {{"merlin", 0.0, 0.1}, {"kestrel", 0.2, 0.4}, {"harrier", 0.2, 0.4}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(c.personality) + " seed " + std::to_string(seed));
      const double at = launch_after_drop(c.personality, seed);
      // The clutch moves on the first tick from the reaction's moment on.
      EXPECT_GE(at, c.earliest);
      EXPECT_LE(at, c.latest + 1.0 / sim::kTicksPerSecond);
    }
  }
}

TEST_F(StartTest, HeldAndRevvingBeforeTheDrop) {
  ai::pilots_setup(5);
  ai::pilot_begin(0, true, "kestrel");
  bool revved_before_ready = false, revved_against_gate = false;
  for (int tick = 0; tick < kDrop; ++tick) {
    sim::g_sim.tick = tick;
    ai::g_pilot_race.now_seconds = static_cast<double>(tick) / sim::kTicksPerSecond;
    ai::auto_pilot_step(bike_);
    const sim::Controls& c = bike_->controls;
    ASSERT_EQ(c.clutch, 0) << tick;
    ASSERT_EQ(c.front_brake, 1) << tick;
    ASSERT_EQ(c.rear_brake, 1) << tick;
    ASSERT_EQ(c.dab, 1) << tick;
    if (c.throttle > 0 && tick < ai::g_pilot_race.ready_tick) revved_before_ready = true;
    if (c.throttle > 0 && tick > kDrop - sim::kTicksPerSecond) revved_against_gate = true;
  }
  EXPECT_TRUE(revved_before_ready);  // blips while the field lines up
  EXPECT_TRUE(revved_against_gate);  // full revs for the drop
}

// A rider stopped on the track long enough is stood back on his path where he got to, never
// further on (he would skip the timing gates between); when he keeps ending up in the same
// place (a hole he cannot ride out of), each rescue puts him two points further along.
TEST_F(StartTest, RescueStandsTheRiderBackWhereHeGotTo) {
  ai::pilots_setup(3);
  ai::pilot_begin(0, true, "kestrel");
  ai::Pilot& p = ai::g_pilots[0];
  const dReal* at = sim::body_position(bike_, sim::kFrame);
  const float x0 = static_cast<float>(at[0]) - 30, z0 = static_cast<float>(at[2]) + 2;
  for (int k = 0; k < 20; ++k) p.path.push_back(ai::LinePoint{x0 + 10.0f * k, 0, z0, 30, 0});
  p.progress = 12;  // the path's progress ran ahead of the bike, which is beside point 3
  auto ride_until_rescued = [&](int from) {
    const int before = p.rescues;
    for (int tick = from; tick < from + 20 * sim::kTicksPerSecond; ++tick) {
      sim::g_sim.tick = tick;
      ai::g_pilot_race.now_seconds = static_cast<double>(tick) / sim::kTicksPerSecond;
      p.last_progress_tick = tick;  // only the standstill may trigger the rescue
      ai::auto_pilot_step(bike_);
      if (p.rescues != before || p.rescues > 1) return tick + 1;
    }
    ADD_FAILURE() << "no rescue";
    return from;
  };
  const int start = kDrop + 6 * sim::kTicksPerSecond;
  const int first = ride_until_rescued(start);
  EXPECT_NEAR(at[0], x0 + 30, 0.5);
  EXPECT_NEAR(at[2], z0, 0.5);
  ride_until_rescued(first);
  EXPECT_NEAR(at[0], x0 + 50, 0.5);  // the same spot again: two points on
  EXPECT_NEAR(at[2], z0, 0.5);
  EXPECT_EQ(p.rescues, 2);
}

// A rider who fell past the gate he heads for (he ran wide of it) is stood back before it,
// so that he rides through it; a rider whose spot is taken by another fallen rider is stood
// beside the line, not on top of him.
TEST_F(StartTest, RescueStandsBeforeAMissedGateAndBesideAnotherRider) {
  const dReal* at = sim::body_position(bike_, sim::kFrame);
  const float x0 = static_cast<float>(at[0]) - 30, z0 = static_cast<float>(at[2]) + 2;
  sim::Bike* other = sim::bike_create(&info_, 1, "21");
  sim::bike_place(other);
  const race::Track saved = race::g_track;
  // The path runs along +x, a point every 10 ft; the bike lies beside point 3.
  struct Case {
    const char* what;
    int gate_at;         // the path point of the gate he heads for (facing along); -1: none
    bool other_on_spot;  // another fallen rider lies on point 3
    int stood_at;        // the path point the rider is stood at
    float aside;         // and how far beside it (ft, to the left)
  };
  const Case cases[] = {
      {"no gate, spot free", -1, false, 3, 0},
      {"ran past the gate at point 2", 2, false, 1, 0},
      {"the gate still ahead at point 6", 6, false, 3, 0},
      {"another rider on the spot", -1, true, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    race::g_track = saved;
    if (c.gate_at >= 0) {
      race::TimingGate gate;
      gate.centre = {x0 + 10.0f * c.gate_at, 0, z0};
      gate.forward = {1, 0, 0};
      gate.radius = 20;
      race::g_track.checkpoints = {gate};
      race::g_track.lap_sequences = {0, 0};
      race::g_track.first_lap_length = 1;
      race::g_track.normal_lap_length = 1;
    }
    race::RaceRules rules;
    rules.start_tick = kDrop;
    race::timing_setup(race::g_timing, race::g_track, rules);
    const dReal* o = sim::body_position(other, sim::kFrame);
    sim::bike_translate(other, x0 + (c.other_on_spot ? 30 : 300) - o[0], 0, z0 - o[2]);
    bikes_[1] = other;
    ai::g_pilot_race.count = 2;

    ai::pilots_setup(3);
    ai::pilot_begin(0, true, "kestrel");
    ai::Pilot& p = ai::g_pilots[0];
    for (int k = 0; k < 20; ++k) p.path.push_back(ai::LinePoint{x0 + 10.0f * k, 0, z0, 30, 0});
    p.progress = 12;
    const dReal* b = sim::body_position(bike_, sim::kFrame);
    sim::bike_translate(bike_, x0 + 31 - b[0], 0, z0 + 1 - b[2]);
    bool rescued = false;
    for (int tick = kDrop + 6 * sim::kTicksPerSecond;
         tick < kDrop + 26 * sim::kTicksPerSecond && !rescued; ++tick) {
      sim::g_sim.tick = tick;
      ai::g_pilot_race.now_seconds = static_cast<double>(tick) / sim::kTicksPerSecond;
      p.last_progress_tick = tick;
      ai::auto_pilot_step(bike_);
      rescued = p.rescues > 0;
    }
    ASSERT_TRUE(rescued);
    EXPECT_NEAR(at[0], x0 + 10.0f * c.stood_at, 0.5);
    EXPECT_NEAR(at[2], z0 + c.aside, 0.5);
  }
  ai::g_pilot_race.count = 1;
  race::g_track = saved;
  race::RaceRules rules;
  rules.start_tick = kDrop;
  race::timing_setup(race::g_timing, race::g_track, rules);
  sim::bike_destroy(other);
}

// One computer rider on flat ground (1024 ft square) riding straight along -z from (kX, kZ)
// through three gates, the second `second_gate_x` ft to the side of his line.
class GateTest : public bike_fixtures::BikeTest {
 protected:
  void set_track(float second_gate_x) {
    flat_ground(7);
    race::Track track;
    const float gates[3][2] = {{kX, kZ + 5}, {kX + second_gate_x, kZ - 250}, {kX, kZ - 500}};
    for (const auto& g : gates) {
      race::TimingGate gate;
      gate.centre = {g[0], 0, g[1]};
      gate.forward = {0, 0, -1};
      gate.radius = 20;
      track.checkpoints.push_back(gate);
    }
    track.lap_sequences = {0, 1, 2, 0, 1, 2};
    track.first_lap_length = track.normal_lap_length = 3;
    saved_ = race::g_track;
    race::g_track = track;
    race::timing_setup(race::g_timing, race::g_track, rules_);
  }
  // The rider in slot 0, alone in a race whose gate dropped at tick 0.
  sim::Bike* new_rider() {
    rider_[0] = new_bike();
    rider_[0]->slot = 0;
    ai::g_pilot_race.bikes = rider_;
    ai::g_pilot_race.count = 1;
    ai::g_pilot_race.ready_tick = 0;
    ai::g_pilot_race.start_tick = 0;
    sim::g_sim.race_running = true;
    return rider_[0];
  }
  void TearDown() override {
    ai::g_pilot_race.count = 0;
    race::g_track = saved_;
    race::timing_setup(race::g_timing, race::g_track, rules_);
    BikeTest::TearDown();
  }
  static constexpr float kX = 500, kZ = 900;
  race::RaceRules rules_;
  race::Track saved_;
  sim::Bike* rider_[1] = {};
};

// A rider following a line that passes just outside a gate's half-disc (as lines learned in
// the outer lanes can, once he runs a little wide) still rides through the gate.
TEST_F(GateTest, ARiderTakesTheGateHisLineGrazes) {
  set_track(22);
  sim::Bike* bike = new_rider();
  put(bike, kX, kZ);
  ai::pilots_setup(2);
  ai::pilot_begin(0, true, "kestrel");
  ai::Pilot& p = ai::g_pilots[0];
  for (int k = 0; k < 100; ++k) p.path.push_back(ai::LinePoint{kX, 0, kZ - 7.5f * k, 30, 0});
  for (int i = 0; i < 20 * sim::kTicksPerSecond && race::g_timing.bikes[0].passed < 3; ++i) {
    ai::g_pilot_race.now_seconds = static_cast<double>(sim::g_sim.tick) / sim::kTicksPerSecond;
    sim::simulate_tick(rider_, 1, [](sim::Bike* b, void*) {
      race::gate_step(race::g_timing, *b, sim::g_sim.tick);
      ai::auto_pilot_step(b);
    });
  }
  EXPECT_EQ(race::g_timing.bikes[0].passed, 3);
  EXPECT_NE(race::pass_tick(race::g_timing, 0, 1), -1) << "the grazed gate was missed";
}

// A rider landing too fast for his line (as off a jump onto a slower turn) lets the bike
// settle before he brakes: braked at once, with the suspension compressed, riders fell. One
// coming the same way along the ground brakes at once.
TEST_F(GateTest, NoBrakesJustAfterALanding) {
  set_track(0);
  sim::Bike* bike = new_rider();
  struct Case {
    double drop_ft;  // height above the ground at the start
    bool waits;      // no brakes for 3/8 s after the wheels are down
  };
  for (const Case c : {Case{0, false}, Case{3, true}}) {
    SCOPED_TRACE(c.drop_ft);
    sim::g_sim.tick = 10 * sim::kTicksPerSecond;  // well past the start
    put(bike, kX, kZ);
    sim::bike_translate(bike, 0, c.drop_ft, 0);
    launch(bike, 40);
    ai::pilots_setup(2);
    ai::pilot_begin(0, true, "kestrel");
    // The line asks for 10 ft/s: the rider is 30 ft/s too fast.
    ai::Pilot& p = ai::g_pilots[0];
    for (int k = 0; k < 100; ++k) p.path.push_back(ai::LinePoint{kX, 0, kZ - 7.5f * k, 10, 0});
    int last_airborne = -1, first_brake = -1;
    for (int i = 0; i < 2 * sim::kTicksPerSecond && first_brake < 0; ++i) {
      ai::g_pilot_race.now_seconds = static_cast<double>(sim::g_sim.tick) / sim::kTicksPerSecond;
      sim::simulate_tick(rider_, 1, [](sim::Bike* b, void*) {
        race::gate_step(race::g_timing, *b, sim::g_sim.tick);
        ai::auto_pilot_step(b);
      });
      if (bike->controls.front_brake > 0) first_brake = i;
      if (bike->wheel[0].depth <= 0 || bike->wheel[1].depth <= 0) last_airborne = i;
    }
    ASSERT_GE(first_brake, 0) << "never braked";
    if (c.waits) {
      EXPECT_GE(last_airborne, sim::kTicksPerSecond / 16) << "the bike never left the ground";
      EXPECT_GE(first_brake - last_airborne, sim::kTicksPerSecond * 3 / 8 - 1);
    } else {
      EXPECT_LT(first_brake, sim::kTicksPerSecond / 2);
    }
  }
}

TEST(PlanType, ALeadingHarrierSwitchesToTypeOne) {
  race::Track track;
  track.checkpoints.resize(1);
  track.lap_sequences = {0};
  track.first_lap_length = 1;
  track.normal_lap_length = 1;
  race::RaceRules rules;
  race::timing_setup(race::g_timing, track, rules);
  ai::pilots_setup(1);
  ai::pilot_begin(4, true, "harrier");
  ai::pilot_begin(9, true, "kestrel");
  race::Timing& t = race::g_timing;
  struct Case {
    double lead_s;
    int harrier_type;
  };
  for (const Case c : {Case{12, 1}, Case{5, 2}, Case{0, 2}}) {
    SCOPED_TRACE(c.lead_s);
    t.order_length = 2;
    t.order[0].slot = 4;
    t.order[1].slot = 9;
    t.bikes[4].passed = 6;
    t.bikes[9].passed = 5;
    race::set_pass_tick(t, 4, 4, 1000);
    race::set_pass_tick(t, 9, 4, 1000 + static_cast<int>(c.lead_s * 128));
    EXPECT_EQ(ai::plan_type(4), c.harrier_type);
  }
  // A kestrel leads by more than its 1 s and still rides type 0.
  t.order[0].slot = 9;
  t.order[1].slot = 4;
  EXPECT_EQ(ai::plan_type(9), 0);
  race::timing_setup(race::g_timing, race::g_track, rules);
}

}  // namespace
