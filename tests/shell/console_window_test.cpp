// console_window_test.cpp -- the chat and command line end to end in a real X window: the
// chat key opens it, the command is typed as key strokes, Enter runs it, and the game's own
// screenshot key shows the result. Needs Xvfb and xdotool (scripts/deps.sh installs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "data/data.h"
#include "race/race.h"
#include "render/render.h"
#include "support/test_support.h"
#include "x_window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

class ConsoleWindowTest : public x_window::XWindowTest {};

// Near-white pixels (the HUD's text) in the strip where the frame-rate line goes, at the top
// right.
int bright_pixels_in_fps_strip(const data::Image& image) {
  const render::HudLayout layout = render::hud_layout(kWidth, kHeight);
  const int top = static_cast<int>(layout.margin);
  const int bottom = static_cast<int>(layout.margin + layout.text_height * 1.15f);
  const int left = kWidth - static_cast<int>(layout.margin + 8 * layout.text_height);
  const int right = kWidth - static_cast<int>(layout.margin / 2);
  int count = 0;
  for (int row = top; row < bottom; ++row) {
    for (int x = left; x < right; ++x) {
      const unsigned char* p = &image.pixels[(static_cast<std::size_t>(row) * kWidth + x) * 3];
      if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++count;
    }
  }
  return count;
}

// The loaded track's digest as the game computes it, from the build's own game data.
std::string rabbithill_digest(const test_support::TempDir& home) {
  if (symlink(KORVEX_PACK, home.file("zzzz.saf").c_str()) != 0) return "";
  data::data_reset_for_test();
  race::TrackLoadOptions options;
  if (!race::track_load("@rabbithill", options)) return "";
  std::string hex;
  for (unsigned char byte : race::g_track.digest.bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  race::track_free();
  return hex;
}

}  // namespace

TEST_F(ConsoleWindowTest, TypedCommandsTurnOnTheFpsLineAndSaveTrackInfo) {
  if (test_support::kSanitized) GTEST_SKIP() << "a race in real time: the normal build runs it";
  const std::string why = missing_tools();
  if (!why.empty()) {
    if (test_support::require_display()) GTEST_FAIL() << why;
    GTEST_SKIP() << why;
  }
  start_game(kWidth, kHeight);
  if (HasFatalFailure()) return;

  key("Escape");
  key("Return");  // "New Race"
  key("Return");  // "Start"
  ASSERT_TRUE(wait_for_log("Loading bikes...", 30));
  x_window::sleep_s(1);

  data::Image before, after;
  ASSERT_TRUE(shot(1, before));
  key("t");
  type("/togglefps");
  key("Return");
  ASSERT_TRUE(shot(2, after));
  EXPECT_LT(bright_pixels_in_fps_strip(before), 10);
  EXPECT_GT(bright_pixels_in_fps_strip(after), 40);
  // Kept for people to look at, under the build tree.
  const std::string kept = std::string(KORVEX_BUILD_DIR) + "/test-artefacts/shell/";
  std::filesystem::create_directories(kept);
  for (const char* name : {"screenshot001.png", "screenshot002.png"}) {
    std::error_code ignored;
    std::filesystem::copy_file(xdg.file(user_file(name)), kept + "console-" + name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  key("t");
  type("/savetrackinfo");
  key("KP_Enter");
  // (The log is no longer flushed once a race is set up: the file itself is waited for.)
  const std::string path = xdg.file(user_file("rabbithill.trackinfo"));
  for (int i = 0; i < 50 && !test_support::file_exists(path); ++i) x_window::sleep_s(0.1);
  x_window::sleep_s(0.2);
  const std::string info = test_support::read_file(path);
  const std::string digest = rabbithill_digest(home);
  ASSERT_EQ(digest.size(), 40u);
  EXPECT_EQ(info.substr(0, 16), "dir=rabbithill\nl");
  EXPECT_NE(info.find("\ngatecount="), std::string::npos);
  EXPECT_NE(info.find("\nhash=" + digest + "\n"), std::string::npos) << info;
  data::image_free(before);
  data::image_free(after);
}
