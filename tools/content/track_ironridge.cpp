// track_ironridge.cpp -- Iron Ridge: a hillside circuit that climbs and drops the face of a ridge.
//
// Seen from above (x east, z south; the ridge's top is in the north), riding order:
//
//   start straight north along x = 300, climbing the hill from the foot of the ridge
//   1    right at the top, east across the slope
//   2    the off-camber right-hander, falling away down the hill
//        the step-down, descending south along x = 650
//   3    left at the foot, east
//   4    left, the long climb north along x = 950 with a kicker halfway up
//   5    left at the crest, west along the top of the ridge
//   6    the off-camber left-hander over the shoulder, then the long descent south along
//        x = 130 with a downhill jump
//   7    the hairpin at the foot, back onto the start straight
#include <cmath>

#include "content/content.h"

namespace content {

namespace {

// The ridge rises about 75 ft from its foot in the south to a level top in the north, where
// the lap turns: steepest halfway up, a climb of one foot in eight. Spurs and gullies cross its
// face.
float ironridge_ground(float x, float z) {
  return 10 + 38 * (1 + std::tanh((780 - z) / 320)) + 3.5f * std::sin(x / 120 + 0.7f) +
         2 * std::sin((x + 0.5f * z) / 80) * std::cos(z / 140);
}

}  // namespace

TrackPlan ironridge_plan() {
  TrackPlan plan;
  plan.folder = "ironridge";
  plan.display_name = "Iron Ridge";
  plan.size_log2 = 9;   // 1025 x 1025 points,
  plan.spacing = 1.4f;  // 1434 ft a side
  //                 x     z    radius berm  off-camber width
  plan.corners = {
      {300, 1250, 50, 4, false, 34},  // 0: out of the hairpin onto the start straight
      {300, 380, 70, 5, false, 32},   // 1: the first turn, on the top past the climb
      {650, 380, 55, 0, true, 30},    // 2: off-camber, down the hill
      {650, 950, 50, 4, false, 30},   // 3: the foot of the descent
      {950, 950, 55, 4, false, 30},   // 4: into the long climb
      {950, 250, 60, 4, false, 30},   // 5: the crest
      {130, 250, 55, 0, true, 30},    // 6: off-camber, over the shoulder
      {130, 1250, 50, 4, false, 30},  // 7: the hairpin at the foot
  };
  plan.features = {
      {2, Feature::kStepDown, 140},
      {4, Feature::kUphillJump, 20},
      {6, Feature::kDownhillJump, 300},
      {6, Feature::kBrakingBumps, 790},
  };
  plan.ground = ironridge_ground;
  plan.start_at = 110;
  plan.finish_at = 170;
  plan.start_width = 50;
  // Late afternoon: the sun in the west, the ridge's face turned to it.
  plan.sun[0] = -0.7f;
  plan.sun[1] = 0.55f;
  plan.sun[2] = 0.2f;
  plan.fog[0] = 0.7f;
  plan.fog[1] = 0.74f;
  plan.fog[2] = 0.8f;
  plan.fog[3] = 0.0003f;
  plan.seed = 0x49524f4e;
  return plan;
}

}  // namespace content
