// track_gullbay.cpp -- Gull Bay: a deep-sand circuit on flat ground behind the dunes of a bay.
//
// Seen from above (x east, z south), riding order:
//
//   start straight east along z = 260, braking bumps into
//   1-2  a bermed right-hander and a short run south, right again, west
//        tabletop; braking bumps
//   3-4  left, south over a double; left, east through whoops; braking bumps
//   5-6  right, south; right onto the long back straight west along z = 1000
//        tabletop, double, braking bumps
//   7    right, north up the longest straight (a rhythm lane), right onto the start straight
//
// Everything is laid in sand: it ruts fast and throws sand to both sides.
#include <cmath>

#include "content/content.h"

namespace content {

namespace {

// A low dune ridge.
float dune(float x, float z, float cx, float cz, float height, float along, float across) {
  const float a = (x - cx) / along, c = (z - cz) / across;
  return height * std::exp(-(a * a + c * c) / 2);
}

// Near sea level: faint swells, the dune line along the east and the south, sheltering the
// course from the sea beyond.
float gullbay_ground(float x, float z) {
  return 3 + 0.6f * std::sin(x / 70 + 0.3f) * std::cos(z / 90) + 0.4f * std::sin((x - z) / 45) +
         dune(x, z, 1200, 600, 14, 40, 420) + dune(x, z, 700, 1210, 11, 520, 35) +
         dune(x, z, 1150, 1180, 9, 90, 90);
}

}  // namespace

TrackPlan gullbay_plan() {
  TrackPlan plan;
  plan.folder = "gullbay";
  plan.display_name = "Gull Bay Sands";
  plan.size_log2 = 9;    // 1025 x 1025 points,
  plan.spacing = 1.25f;  // 1280 ft a side
  //                 x     z    radius berm  off-camber width
  plan.corners = {
      {200, 260, 55, 3.5f, false, 34},  // 0: onto the start straight
      {860, 260, 70, 5, false, 32},     // 1: the first turn
      {860, 520, 45, 4, false, 30},     // 2
      {520, 520, 42, 4, false, 30},     // 3
      {520, 760, 42, 4, false, 30},     // 4
      {860, 760, 55, 4, false, 30},     // 5
      {860, 1000, 60, 5, false, 32},    // 6: onto the back straight
      {200, 1000, 65, 5, false, 34},    // 7
  };
  plan.features = {
      {0, Feature::kBrakingBumps, 455}, {2, Feature::kTabletop, 60},
      {2, Feature::kBrakingBumps, 177}, {3, Feature::kDouble, 40},
      {4, Feature::kWhoops, 40},        {4, Feature::kBrakingBumps, 168},
      {6, Feature::kTabletop, 100},     {6, Feature::kDouble, 300},
      {6, Feature::kBrakingBumps, 455}, {7, Feature::kRhythm, 150},
      {7, Feature::kBrakingBumps, 540},
  };
  plan.ground = gullbay_ground;
  plan.laid = TrackPlan::Laid::kSand;
  plan.start_at = 110;
  plan.finish_at = 170;
  plan.start_width = 50;
  // Morning sun low in the east, a sea haze.
  plan.sun[0] = 0.7f;
  plan.sun[1] = 0.5f;
  plan.sun[2] = 0.3f;
  plan.fog[0] = 0.8f;
  plan.fog[1] = 0.84f;
  plan.fog[2] = 0.88f;
  plan.fog[3] = 0.0006f;
  plan.seed = 0x47554c4c;
  return plan;
}

}  // namespace content
