// x_window.h -- the game in a real X window (Xvfb), driven by real key events (xdotool) and
// seen through its own screenshot key: the end-to-end tests' fixture.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/data.h"
#include "support/test_support.h"

namespace x_window {

// The full path of a program on PATH, or "".
inline std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

inline void sleep_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Whether a spawned child has ended (it stays a zombie until it is waited for).
inline bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

class XWindowTest : public test_support::DataFoldersTest {
 protected:
  void TearDown() override {
    for (const test_support::Spawned* s : {&game, &xvfb}) {
      if (s->pid > 0 && !ended(s->pid)) kill(s->pid, SIGKILL);
      if (s->pid > 0) test_support::wait_program(*s);
    }
    DataFoldersTest::TearDown();
  }
  // Why the test cannot run here ("" when it can): it needs Xvfb, xdotool and timeout.
  std::string missing_tools() {
    xvfb_path = on_path("Xvfb");
    if (xvfb_path.empty() || xdotool_path.empty() || timeout_path.empty()) {
      return "needs Xvfb, xdotool and timeout (scripts/deps.sh installs them)";
    }
    return "";
  }
  // Starts a display of its own (Xvfb picks a free number and writes it out) and the game on
  // it, bare, and waits until the game has drawn.
  void start_game(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfb = test_support::spawn_program(
        xvfb_path, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, {}, outputs);
    for (int i = 0; i < 100 && display.empty(); ++i) {
      sleep_s(0.1);
      const std::string out = test_support::read_file(xvfb.out_path);
      if (!out.empty() && out.back() == '\n') display = ":" + out.substr(0, out.size() - 1);
    }
    ASSERT_FALSE(display.empty()) << test_support::read_file(xvfb.err_path);

    std::map<std::string, std::string> env = test_support::korvex_env(outputs);
    env["XDG_DATA_HOME"] = xdg.path();
    env["DISPLAY"] = display;
    env["SDL_VIDEODRIVER"] = "x11";
    game = test_support::spawn_program(KORVEX_EXE, {}, env, outputs);
    xdotool({"search", "--sync", "--name", "^Korvex$"});
    for (int i = 0; i < 100 && lastlog().find("GL_EXTENSIONS") == std::string::npos; ++i) {
      sleep_s(0.1);
    }
    sleep_s(1);
  }
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"20", xdotool_path};
    all.insert(all.end(), args.begin(), args.end());
    const test_support::ProcessResult r =
        test_support::run_program(timeout_path, all, {{"DISPLAY", display}});
    EXPECT_EQ(r.status, 0) << "xdotool " << args.front() << ": " << r.err;
  }
  void key(const std::string& name) {
    xdotool({"key", name});
    sleep_s(0.4);
  }
  // Types text as key strokes, as a player would.
  void type(const std::string& text) {
    xdotool({"type", "--delay", "60", text});
    sleep_s(0.4);
  }
  std::string lastlog() { return test_support::read_file(xdg.file(user_file("lastlog.txt"))); }
  // Waits for a line in the log; false when it does not come within `seconds`.
  bool wait_for_log(const std::string& text, double seconds) {
    for (double t = 0; t < seconds && lastlog().find(text) == std::string::npos; t += 0.1) {
      sleep_s(0.1);
    }
    return lastlog().find(text) != std::string::npos;
  }
  // Presses the screenshot key, waits for picture `n` to be written and reads it (RGB, rows
  // top first).
  bool shot(int n, data::Image& image) {
    char name[32];
    std::snprintf(name, sizeof name, "screenshot%03d.png", n);
    key("s");
    for (int i = 0; i < 50 && !test_support::file_exists(xdg.file(user_file(name))); ++i) {
      sleep_s(0.2);
    }
    sleep_s(0.3);  // written whole
    data::data_reset_for_test();
    std::string hints;
    return data::read_png((std::string("@") + name).c_str(), image, hints) == 1;
  }
  test_support::TempDir outputs;
  test_support::Spawned xvfb, game;
  std::string xvfb_path, xdotool_path = on_path("xdotool"), timeout_path = on_path("timeout");
  std::string display;
};

}  // namespace x_window
