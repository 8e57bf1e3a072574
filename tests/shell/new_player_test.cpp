// new_player_test.cpp -- a new player's first ride, end to end in a real X window: the game
// started bare, real key events (xdotool), pictures through the game's own screenshot key.
//
// Esc, New Race, Start; once the gate drops, the throttle key held makes the speed on the
// HUD rise; then Esc, Quit and a key end the program with status 0 and the configuration
// written. Needs Xvfb and xdotool (scripts/deps.sh installs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/data.h"
#include "render/render.h"
#include "support/test_support.h"
#include "x_window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

using x_window::ended;
using x_window::sleep_s;

class NewPlayerTest : public x_window::XWindowTest {};

// How far the HUD's speed readout differs between two pictures of the window: the mean
// difference per channel over its box.
double speed_box_difference(const data::Image& a, const data::Image& b) {
  const render::HudBox box = render::hud_layout(kWidth, kHeight).speed;
  double sum = 0;
  int count = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.h); ++y) {
    const int row = kHeight - 1 - y;  // pictures are top row first, the layout bottom up
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.w); ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (static_cast<std::size_t>(row) * kWidth + x) * 3 + c;
        sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
        ++count;
      }
    }
  }
  return count ? sum / count : 0;
}

}  // namespace

TEST_F(NewPlayerTest, EscNewRaceStartThrottleAndQuit) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a whole ride in real time: the normal build runs it";
  const std::string why = missing_tools();
  if (!why.empty()) {
    if (test_support::require_display()) GTEST_FAIL() << why;
    GTEST_SKIP() << why;
  }
  start_game(kWidth, kHeight);
  if (HasFatalFailure()) return;

  data::Image menu, at_rest, riding;
  key("Escape");
  ASSERT_TRUE(shot(1, menu));
  key("Return");  // "New Race"
  key("Return");  // "Start"
  for (int i = 0; i < 300 && lastlog().find("Loading bikes...") == std::string::npos; ++i) {
    sleep_s(0.1);
  }
  ASSERT_NE(lastlog().find("Loading bikes..."), std::string::npos);
  sleep_s(1);
  ASSERT_TRUE(shot(2, at_rest));
  ASSERT_EQ(at_rest.width, kWidth);
  ASSERT_EQ(at_rest.height, kHeight);

  // The gate drops 13 to 15 s after the set-up; the throttle is held through it.
  xdotool({"keydown", "x"});
  double moved = 0;
  for (int n = 3; n < 20 && moved < 8; ++n) {
    sleep_s(2);
    data::image_free(riding);
    ASSERT_TRUE(shot(n, riding));
    moved = speed_box_difference(at_rest, riding);
  }
  xdotool({"keyup", "x"});
  EXPECT_GE(moved, 8) << "the speed on the HUD never changed";

  key("Escape");
  for (int i = 0; i < 9; ++i) key("Down");
  key("Return");  // "Quit"
  key("a");
  for (int i = 0; i < 300 && !ended(game.pid); ++i) sleep_s(0.1);
  ASSERT_TRUE(ended(game.pid));
  const test_support::ProcessResult result = test_support::wait_program(game);
  game.pid = -1;
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string config = test_support::read_file(xdg.file(user_file("config")));
  EXPECT_NE(config.find("track=rabbithill"), std::string::npos);
  data::image_free(menu);
  data::image_free(at_rest);
  data::image_free(riding);
}
