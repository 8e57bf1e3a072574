// track_foundry.cpp -- Foundry Stadium: a tight hard-pack circuit on the floor of a stadium.
//
// Seen from above (x east, z south), riding order: four straights joined by 180 degree turns,
// then the run back north along the west side.
//
//   start straight east along z = 90
//   1-2  the first 180, back west: the rhythm lane
//   3-4  the second 180, east: the triple
//   5-6  the third 180, west: the whoops
//   7    right, north along x = 60 over a tabletop, and right onto the start straight
#include "content/content.h"

namespace content {

namespace {

// The stadium floor: level, with the faint crown of a laid surface.
float foundry_ground(float x, float z) {
  return 2 + 0.002f * (x - 256) * (256 - x) / 256 + 0.0015f * (z - 256) * (256 - z) / 256;
}

}  // namespace

TrackPlan foundry_plan() {
  TrackPlan plan;
  plan.folder = "foundry";
  plan.display_name = "Foundry Stadium";
  plan.size_log2 = 8;   // 513 x 513 points,
  plan.spacing = 1.0f;  // 512 ft a side
  //                 x     z    radius berm  off-camber width
  plan.corners = {
      {60, 90, 35, 3, false, 30},    // 0: onto the start straight
      {460, 90, 38, 4, false, 24},   // 1: the first 180
      {460, 180, 38, 4, false, 24},  // 2
      {140, 180, 38, 4, false, 24},  // 3: the second 180
      {140, 270, 38, 4, false, 24},  // 4
      {460, 270, 38, 4, false, 24},  // 5: the third 180
      {460, 360, 38, 4, false, 24},  // 6
      {60, 360, 40, 4, false, 26},   // 7: north up the west side
  };
  plan.features = {
      {2, Feature::kRhythm, 70},
      {4, Feature::kTriple, 90},
      {6, Feature::kWhoops, 120},
      {7, Feature::kTabletop, 70},
  };
  plan.ground = foundry_ground;
  plan.laid = TrackPlan::Laid::kHardPack;
  plan.start_at = 100;
  plan.finish_at = 150;
  plan.start_width = 44;
  // Evening under a high sun through thin haze.
  plan.sun[0] = 0.25f;
  plan.sun[1] = 0.9f;
  plan.sun[2] = -0.3f;
  plan.fog[0] = 0.62f;
  plan.fog[1] = 0.64f;
  plan.fog[2] = 0.7f;
  plan.fog[3] = 0.0004f;
  plan.seed = 0x464f554e;
  return plan;
}

}  // namespace content
