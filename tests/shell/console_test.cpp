// console_test.cpp -- the chat and command line, driven through its key handler as the frame
// loop drives it: typed characters, Enter, the history and scroll keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "shell/console.h"
#include "shell/frame_loop.h"
#include "shell/race_driver.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"
#include "sim/sim.h"
#include "support/test_support.h"

namespace {

unsigned key(const char* name) { return platform::key_code_for_name(name); }

// A multiplayer client that records what the console asks of it.
struct FakeClient {
  bool connected = true;
  bool uploading = false;
  std::vector<std::string> chats, uploads;
  int stops = 0;
  void install() {
    shell::g_console_link.connected = [this] { return connected; };
    shell::g_console_link.send_chat = [this](const char* text) { chats.push_back(text); };
    shell::g_console_link.stop_upload = [this] {
      ++stops;
      const bool was = uploading;
      uploading = false;
      return was;
    };
    shell::g_console_link.start_upload = [this](const char* path) {
      uploads.push_back(path);
      uploading = true;
      return true;
    };
  }
};

class ConsoleTest : public test_support::DataFoldersTest {
 protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    shell::g_settings = shell::default_settings();
    shell::g_rider_setup = shell::default_rider_setup();
    shell::console_reset();
    shell::g_console_link = {};
    render::g_cameras.keyframes.clear();
    render::g_cameras.free_camera = race::TrackCamera{};
    sim::g_sim.tick = 0;
  }
  void TearDown() override {
    shell::g_console_link = {};
    shell::console_reset();
    race::record_stop(race::g_recording);
    shell::g_race.race_loaded = false;
    shell::g_race.track.clear();
    shell::g_race.force_reload = false;
    platform::set_message_lines(5);
    render::g_cameras.keyframe_mode = false;
    render::g_cameras.keyframes.clear();
    DataFoldersTest::TearDown();
  }
  // Opens the line, types `line` and presses Enter at total time `now`; returns the message
  // lines shown meanwhile, oldest first.
  static std::vector<std::string> enter(const std::string& line, double now = 100,
                                        const char* enter_key = "enter") {
    platform::messages_clear();
    if (!shell::g_console.open) shell::console_open_line(0);
    for (char c : line) shell::console_key(static_cast<unsigned char>(c), true, now);
    shell::console_key(key(enter_key), true, now);
    std::vector<std::string> shown;
    for (int back = 0; *platform::recent_message(back); ++back) {
      shown.insert(shown.begin(), platform::recent_message(back));
    }
    return shown;
  }
  using Lines = std::vector<std::string>;
};

}  // namespace

// Each line on its own: what it shows, whether it is taken (the line closes, the entry
// empties) and what it changed.
TEST_F(ConsoleTest, CommandsMatchByTheirRuleAndReport) {
  struct Case {
    const char* line;
    bool taken;
    Lines shown;
  } cases[] = {
      {"/fov", true, {"Usage: fov <degrees>"}},
      {"/fov wide", true, {"Usage: fov <degrees>"}},
      {"\\fov 75", true, {"fov set"}},
      {"/togglefps", true, {"FPS display ON"}},
      {"/togglefps", true, {"FPS display OFF"}},
      {"/toggletime", true, {"Time display ON"}},
      {"/toggleping", true, {"Ping display OFF"}},  // on by default
      {"/togglespy", true, {"Spy mode ON"}},
      {"/togglekeycam", true, {"Keycam mode ON"}},
      {"/forcereload", true, {"Track will be reloaded on next restart"}},
      {"/bbopt -5", true, {"Billboard optimization window is now 0"}},
      {"/bbopt 12", true, {"Billboard optimization window is now 12"}},
      {"/messagelines 99999999999", true, {"Maximum showing messages is now 1000"}},
      {"/messagelines 7", true, {"Maximum showing messages is now 7"}},
      {"/  demobackups   3", true, {"Now keeping 3 demo backups"}},
      {"/renderstats", true, {}},
      // Exact names take nothing after them, words end at white space: not commands.
      {"/togglefps now", false, {}},
      {"/ togglefps", false, {}},
      {"/messagelines7", false, {}},
      {"/nosuchcommand", false, {}},
      {"/", false, {}},
      // A command that needs the local rider's bike does nothing without one.
      {"/camangle 10 20", true, {}},
      {"/pipe 1 2 3", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(enter(c.line), c.shown);
    EXPECT_EQ(!shell::g_console.open, c.taken);
    EXPECT_EQ(shell::g_console.entry, c.taken ? "" : c.line);
    shell::console_close_line();
    shell::g_console.entry.clear();
  }
  EXPECT_EQ(shell::g_settings.fov.value, 75);
  EXPECT_EQ(shell::g_settings.draw_fps, 0);
  EXPECT_EQ(shell::g_settings.draw_time, 1);
  EXPECT_EQ(shell::g_settings.draw_ping, 0);
  EXPECT_EQ(shell::g_settings.spy, 1);
  EXPECT_TRUE(render::g_cameras.keyframe_mode);
  EXPECT_TRUE(shell::g_race.force_reload);
  EXPECT_EQ(shell::g_settings.billboard_optimize_lookahead, 12);
  EXPECT_EQ(shell::g_settings.message_lines, 7);
  EXPECT_EQ(platform::message_lines(), 7);
  EXPECT_EQ(shell::g_settings.demo_backups, 3);
}

TEST_F(ConsoleTest, FovIsClampedToItsRange) {
  enter("/fov 300");
  EXPECT_EQ(shell::g_settings.fov.value, 170);
  enter("/fov 5", 100, "keypad enter");
  EXPECT_EQ(shell::g_settings.fov.value, 10);
  EXPECT_EQ(enter("/fov"), Lines{"Usage: fov <degrees>"});
  EXPECT_EQ(shell::g_settings.fov.value, 10);
}

// Setup names stay in "@setups/"; a setup read goes to the rider setup.
TEST_F(ConsoleTest, SetupsAreReadAndWrittenInTheSetupsFolder) {
  shell::g_rider_setup.name = "Written Out";
  EXPECT_EQ(enter("/writesetup race day  "), Lines{"Setup written"});
  EXPECT_TRUE(test_support::file_exists(xdg.file(user_file("setups/race day"))));
  shell::g_rider_setup.name = "Someone Else";
  EXPECT_EQ(enter("/readsetup race day"), Lines{"Setup updated"});
  EXPECT_EQ(shell::g_rider_setup.name, "Written Out");

  home.write("x", "name=Outsider\n");
  xdg.write("x", "name=Outsider\n");
  for (const char* line :
       {"/readsetup ../../x", "/readsetup ../x", "/readsetup missing", "/readsetup"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(enter(line), Lines{"Error reading setup"});
  }
  EXPECT_EQ(shell::g_rider_setup.name, "Written Out");
  EXPECT_EQ(enter("/writesetup ../escaped"), Lines{"Error writing setup"});
  EXPECT_FALSE(test_support::file_exists(xdg.file("escaped")));
  EXPECT_FALSE(test_support::file_exists(xdg.file(user_file("escaped"))));
}

TEST_F(ConsoleTest, SendfileTakesPlainNamesInTheOutgoingFolder) {
  FakeClient client;
  client.install();
  xdg.write(user_file("outgoing/lap_1.txt"), "lap");
  struct Case {
    const char* line;
    bool connected;
    Lines shown;
    const char* uploaded;  // nullptr: nothing started
  } cases[] = {
      {"/sendfile my-lap.txt",
       true,
       {"Filename may only contain alphanumeric characters, '_' or '.'"},
       nullptr},
      {"/sendfile ../config",
       true,
       {"Filename may only contain alphanumeric characters, '_' or '.'"},
       nullptr},
      {"/sendfile ..",
       true,
       {"Filename may only contain alphanumeric characters, '_' or '.'"},
       nullptr},
      {"/sendfile",
       true,
       {"Filename may only contain alphanumeric characters, '_' or '.'"},
       nullptr},
      {"/sendfile missing.txt", true, {"Can't open file"}, nullptr},
      {"/sendfile lap_1.txt", false, {"Not connected to server"}, nullptr},
      {"/sendfile   lap_1.txt trailing words", true, {"Sending file"}, "@outgoing/lap_1.txt"},
      {"/sendfile lap_1.txt",
       true,
       {"Stopping previous transfer", "Sending file"},
       "@outgoing/lap_1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    client.connected = c.connected;
    client.uploads.clear();
    EXPECT_EQ(enter(c.line), c.shown);
    EXPECT_EQ(client.uploads,
              c.uploaded ? std::vector<std::string>{c.uploaded} : std::vector<std::string>{});
  }
}

// Chat: more than 2 s of total time between lines; the time is taken unconnected too.
TEST_F(ConsoleTest, ChatGoesToTheServerAtMostEveryTwoSeconds) {
  FakeClient client;
  client.install();
  EXPECT_EQ(enter("hello all", 10.0), Lines{});
  EXPECT_FALSE(shell::g_console.open);
  EXPECT_EQ(enter("again", 11.5), Lines{"No one likes a spammer"});
  EXPECT_TRUE(shell::g_console.open);
  EXPECT_EQ(shell::g_console.entry, "again");
  // Enter again with the line still waiting: still too soon.
  EXPECT_EQ(enter("", 12.0), Lines{"No one likes a spammer"});
  EXPECT_EQ(shell::g_console.entry, "again");
  shell::g_console.entry.clear();
  EXPECT_EQ(enter("later", 12.5), Lines{});
  EXPECT_EQ(client.chats, (std::vector<std::string>{"hello all", "later"}));

  client.connected = false;
  EXPECT_EQ(enter("anyone?", 20.0), Lines{"Not connected to server"});
  EXPECT_FALSE(shell::g_console.open);
  EXPECT_EQ(enter("hello?", 21.0), Lines{"No one likes a spammer"});
  EXPECT_EQ(client.chats.size(), 2u);

  // Without any client at all the console is never connected.
  shell::g_console_link = {};
  shell::g_console.entry.clear();
  EXPECT_EQ(enter("alone", 30.0), Lines{"Not connected to server"});
}

TEST_F(ConsoleTest, LongChatIsCutForTheServer) {
  FakeClient client;
  client.install();
  EXPECT_TRUE(shell::console_execute(std::string(600, 'w'), 5));
  ASSERT_EQ(client.chats.size(), 1u);
  EXPECT_EQ(client.chats[0].size(), shell::kChatTextMax);
}

// The history keeps the 100 newest lines; up walks to older ones, down back to the line being
// typed, which comes back as it was.
TEST_F(ConsoleTest, HistoryKeepsAHundredLinesAndWalksBothWays) {
  for (int i = 1; i <= 101; ++i) enter("/fov " + std::to_string(i));
  shell::console_open_line(0);
  for (char c : std::string("/fo")) shell::console_key(static_cast<unsigned char>(c), true, 0);
  shell::console_key(key("up"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fov 101");
  shell::console_key(key("up"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fov 100");
  for (int i = 0; i < 120; ++i) shell::console_key(key("up"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fov 2");  // the first line fell off
  for (int i = 0; i < 99; ++i) shell::console_key(key("down"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fov 101");
  shell::console_key(key("down"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fo");
  shell::console_key(key("down"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fo");
  // A recalled line is run again and becomes the newest.
  shell::console_key(key("up"), true, 0);
  shell::console_key(key("up"), true, 0);
  shell::console_key(key("enter"), true, 0);
  EXPECT_EQ(shell::g_settings.fov.value, 100);
  shell::console_open_line(0);
  shell::console_key(key("up"), true, 0);
  EXPECT_EQ(shell::g_console.entry, "/fov 100");
}

TEST_F(ConsoleTest, EditingKeysAndTheMessageScroll) {
  shell::console_open_line('t');
  // The chat key's own character, which follows its press, stays out of the line.
  for (unsigned c : {unsigned{'T'}, unsigned{'t'}, unsigned{'o'}, 8u, 8u, 8u, unsigned{'h'},
                     unsigned{'i'}, 13u, 27u}) {
    shell::console_key(c, true, 0);
  }
  EXPECT_EQ(shell::g_console.entry, "hi");
  shell::console_key('x', false, 0);  // a release types nothing
  EXPECT_EQ(shell::g_console.entry, "hi");
  for (int i = 0; i < 200; ++i) shell::console_key('a', true, 0);
  EXPECT_EQ(shell::g_console.entry.size(), static_cast<std::size_t>(shell::kConsoleLineMax));

  for (int i = 0; i < 1000; ++i) shell::console_key(key("page up"), true, 0);
  EXPECT_EQ(shell::g_console.scroll, shell::kConsoleScrollMax);
  shell::console_key(key("page down"), true, 0);
  EXPECT_EQ(shell::g_console.scroll, shell::kConsoleScrollMax - 1);
  for (int i = 0; i < 1000; ++i) shell::console_key(key("page down"), true, 0);
  EXPECT_EQ(shell::g_console.scroll, 0);

  // Enter on an empty line just closes it.
  shell::g_console.entry.clear();
  shell::console_key(key("enter"), true, 0);
  EXPECT_FALSE(shell::g_console.open);
  EXPECT_EQ(shell::g_console.count, 0);
}

// "namedemo" names the demo being recorded; the name stays in "@demos/".
TEST_F(ConsoleTest, NamedemoNamesTheRecording) {
  EXPECT_EQ(enter("/namedemo race1"), Lines{"Not currently recording a demo"});
  race::DemoHeader header;
  header.track = "practice";
  ASSERT_TRUE(race::record_start(race::g_recording, race::kDefaultDemoName, header, {}));
  struct Case {
    const char* line;
    const char* shown;
    const char* name;
  } cases[] = {
      {"/namedemo race1", "Demo name updated", "race1.kvdemo"},
      {"/namedemo race1.kvdemo", "Demo name updated", "race1.kvdemo"},
      {"/namedemo ../../x", "Bad demo name", "race1.kvdemo"},
      {"/namedemo   heat2 extra", "Demo name updated", "heat2.kvdemo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(enter(c.line), Lines{c.shown});
    EXPECT_EQ(race::g_recording.rename_to, c.name);
  }
  // A server's text is shown and written into the recording.
  shell::console_server_text("Ann joined");
  EXPECT_STREQ(platform::recent_message(0), "Ann joined");
  race::record_stop(race::g_recording);
  const std::string demo = test_support::read_file(xdg.file(user_file("demos/heat2.kvdemo")));
  EXPECT_NE(demo.find("Ann joined"), std::string::npos);
}

TEST_F(ConsoleTest, KeyframesStayInTickOrder) {
  for (int tick : {100, 300, 200, 200}) {
    sim::g_sim.tick = tick;
    EXPECT_EQ(enter("/addkey"), Lines{"Keyframe added"});
  }
  const Lines listed = enter("/listkeys");
  ASSERT_EQ(listed.size(), 4u);
  // The free camera's yaw and pitch are 0: no turn.
  EXPECT_EQ(listed[0],
            "pos = { 0.00, 0.00, 0.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }, time = 0.78");
  EXPECT_NE(listed[1].find("time = 1.56"), std::string::npos);
  EXPECT_NE(listed[3].find("time = 2.34"), std::string::npos);
  // At tick 260 the keyframe at 300 is nearer than the one at 200.
  sim::g_sim.tick = 260;
  EXPECT_EQ(enter("/deletekey"), Lines{"Keyframe deleted"});
  std::vector<int> ticks;
  for (const render::CameraKeyframe& k : render::g_cameras.keyframes) ticks.push_back(k.tick);
  EXPECT_EQ(ticks, (std::vector<int>{100, 200, 200}));
  sim::g_sim.tick = 0;  // before them all: the first goes
  EXPECT_EQ(enter("/rmkey"), Lines{"Keyframe deleted"});
  EXPECT_EQ(render::g_cameras.keyframes.size(), 2u);
  EXPECT_EQ(enter("/clearkeys"), Lines{"Keyframes cleared"});
  EXPECT_TRUE(render::g_cameras.keyframes.empty());
  sim::g_sim.tick = 50;
  enter("/addkey");
  enter("/deletekey");  // fewer than two: all go
  EXPECT_TRUE(render::g_cameras.keyframes.empty());
}

TEST_F(ConsoleTest, SavetrackinfoWritesTheLoadedTracksDigest) {
  EXPECT_EQ(enter("/savetrackinfo"), Lines{});  // no track
  shell::g_race.race_loaded = true;
  shell::g_race.track = "hills";
  race::Track& track = race::g_track;
  track.first_lap_length = 5;
  track.normal_lap_length = 4;
  track.checkpoints.resize(6);
  for (int i = 0; i < 20; ++i) track.digest.bytes[i] = static_cast<unsigned char>(i * 13);
  EXPECT_EQ(enter("/savetrackinfo"), Lines{"Track info saved to hills.trackinfo"});
  EXPECT_EQ(test_support::read_file(xdg.file(user_file("hills.trackinfo"))),
            "dir=hills\nlongname=hills\nfirstlap=5\nnormallap=4\ngatecount=6\n"
            "hash=000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7\n");
  track = race::Track{};
}

TEST_F(ConsoleTest, FpshistShowsAndResetsTheFrameTimes) {
  shell::FrameClock& clock = shell::loop_clock();
  for (int k = 0; k < 8; ++k) clock.histogram[k] = k * 10 + 1;
  EXPECT_EQ(enter("/fpshist"), Lines{"128=1 64=11 32=21 16=31 8=41 4=51 2=61 1=71 "});
  EXPECT_EQ(enter("/fpshist"), Lines{"128=0 64=0 32=0 16=0 8=0 4=0 2=0 1=0 "});
}

TEST_F(ConsoleTest, RanddumpLeavesTheRaceGeneratorAlone) {
  shell::g_race.random.seed(77);
  platform::Mt19937 expected(77);
  const Lines shown = enter("/randdump");
  ASSERT_EQ(shown.size(), 1u);  // no rider slots in use
  ASSERT_EQ(shown[0].size(), 10u + 64u);
  EXPECT_EQ(shown[0].substr(0, 10), "CURRENT = ");
  EXPECT_EQ(shell::g_race.random(), expected());
}

TEST_F(ConsoleTest, ListfilesShowsTheDataNamesHoldingThePattern) {
  home.write("tracks/Alpha.txt", "a");
  home.write("beta.txt", "b");
  EXPECT_EQ(enter("/listfiles alpha"), Lines{"tracks/Alpha.txt"});
  const Lines all = enter("/listfiles");
  EXPECT_NE(std::find(all.begin(), all.end(), "beta.txt"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "tracks/Alpha.txt"), all.end());
}
