// console_commands.cpp -- the typed commands: their names, how each matches the line, and
// what each does and reports as a message line.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "shell/console.h"
#include "shell/frame_loop.h"
#include "shell/menus.h"
#include "shell/race_driver.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/track_list.h"
#include "sound/sound.h"

namespace shell {

namespace {

constexpr double kDegrees = 0.017453292519943295;  // radians per degree
constexpr std::size_t kPathMax = 1023;             // characters of a data name the commands make

// How a command's name must stand in the line.
enum Match {
  kExact,   // the name and nothing after it
  kPrefix,  // the line starts with the name; the arguments follow one separator character
  kWord,    // white space may come first; the name ends at white space or the line's end
};

struct Command {
  const char* name;
  Match match;
  void (*run)(const char* arguments);
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_blanks(const char* p) {
  while (*p && is_blank(*p)) ++p;
  return p;
}

// The arguments of `line` when it calls `command`, or nullptr when it does not.
const char* match_command(const Command& command, const char* line) {
  const std::size_t length = std::strlen(command.name);
  switch (command.match) {
    case kExact:
      return std::strcmp(line, command.name) == 0 ? line + length : nullptr;
    case kPrefix:
      if (std::strncmp(line, command.name, length) != 0) return nullptr;
      return line[length] ? line + length + 1 : line + length;
    case kWord: {
      const char* at = skip_blanks(line);
      if (std::strncmp(at, command.name, length) != 0) return nullptr;
      if (at[length] && !is_blank(at[length])) return nullptr;
      return at + length;
    }
  }
  return nullptr;
}

// The "%d" of an argument: 0 when it holds no number, and a number past an int's range stops
// at its end.
int integer_argument(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void show_toggle(const char* what, bool on) {
  platform::messagef("%.60s %s", what, on ? "ON" : "OFF");
}

void toggle(int& setting, const char* what) {
  setting = setting ? 0 : 1;
  show_toggle(what, setting != 0);
}

// The local rider's slot while it has a bike, or nullptr.
RiderSlot* local_rider() {
  if (!g_race.race_loaded || g_race.local_slot < 0 || g_race.local_slot >= kRiderSlots) {
    return nullptr;
  }
  RiderSlot& slot = g_race.slots[g_race.local_slot];
  return slot.bike ? &slot : nullptr;
}

void save_track_info(const char*) {
  if (!g_race.race_loaded || g_race.track.empty()) return;
  const std::string& dir = g_race.track;
  const std::string name = "@" + dir + ".trackinfo";
  const int listed = find_track(g_tracks, dir);
  const std::string& longname =
      listed >= 0 ? g_tracks.names[static_cast<std::size_t>(listed)] : dir;
  const race::Track& track = race::g_track;
  // Written whole beside the old one and renamed over it.
  const std::string temporary = name + ".tmp";
  bool written = false;
  if (data::DataStream* out = data::open_data(temporary.c_str(), "wb")) {
    data::ds_printf(out, "dir=%s\n", dir.c_str());
    data::ds_printf(out, "longname=%s\n", longname.c_str());
    data::ds_printf(out, "firstlap=%d\n", track.first_lap_length);
    data::ds_printf(out, "normallap=%d\n", track.normal_lap_length);
    data::ds_printf(out, "gatecount=%d\n", static_cast<int>(track.checkpoints.size()));
    data::ds_puts(out, "hash=");
    for (unsigned char byte : track.digest.bytes) data::ds_printf(out, "%02x", byte);
    data::ds_puts(out, "\n");
    written = data::ds_flush(out) == 0 && !std::ferror(out->file);
    data::close_data(out);
    written = written && data::replace_data(temporary.c_str(), name.c_str()) == 1;
  }
  if (!written) {
    platform::messagef("Can't save track info to %.100s.trackinfo", dir.c_str());
    return;
  }
  platform::messagef("Track info saved to %.100s.trackinfo", dir.c_str());
}

void render_stats(const char*) {
  g_startup.draw_render_stats = 1;
  render::reset_render_stats();
}

void toggle_spy(const char*) { toggle(g_settings.spy, "Spy mode"); }

void billboard_lookahead(const char* arguments) {
  // A window below one place groups nothing; the sort's arithmetic wants it no lower.
  g_settings.billboard_optimize_lookahead = std::max(integer_argument(arguments), 0);
  platform::messagef("Billboard optimization window is now %d",
                     g_settings.billboard_optimize_lookahead);
}

void pipe(const char* arguments) {
  RiderSlot* rider = local_rider();
  if (!rider) return;
  const char* bike_class = rider->bike->info ? rider->bike->info->bike_class : "";
  const bool four_stroke =
      std::strcmp(bike_class, "250f") == 0 || std::strcmp(bike_class, "450f") == 0;
  float length_one = four_stroke ? 5.0f : 1.75f;
  float length_two = four_stroke ? 0.918f : 0.3f;
  float gain = four_stroke ? -0.85f : -0.75f;
  int first = 0, last = 15;
  std::sscanf(arguments, "%f %f %f %d %d", &length_one, &length_two, &gain, &first, &last);
  if (sound::EngineVoice* voice = slot_engine_voice_for_edit(g_race.local_slot)) {
    sound::pipe_model(voice->description, length_one, length_two, gain, first, last);
  }
  platform::message("Pipe updated");
}

void name_demo(const char* arguments) {
  platform::message(race::name_demo(race::g_recording, arguments, g_race.time_trial));
}

void camera_angle(const char* arguments) {
  if (!local_rider()) return;
  float yaw = 0, pitch = 0;
  if (std::sscanf(arguments, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) ||
      !std::isfinite(pitch)) {
    platform::message("Usage: camangle <yaw> <pitch>");
    return;
  }
  race::TrackCamera& camera = render::g_cameras.free_camera;
  camera.yaw = static_cast<float>(yaw * kDegrees);
  camera.pitch = static_cast<float>(pitch * kDegrees);
  camera.yaw_rate = 0;
  camera.pitch_rate = 0;
  platform::message("Camera aimed");
}

void field_of_view(const char* arguments) {
  float degrees = 0;
  if (std::sscanf(arguments, "%f", &degrees) != 1 || std::isnan(degrees)) {
    platform::message("Usage: fov <degrees>");
    return;
  }
  NumberSetting& fov = g_settings.fov;
  fov.value = std::clamp(static_cast<double>(degrees), fov.minimum, fov.maximum);
  platform::message("fov set");
}

void frame_histogram(const char*) {
  FrameClock& clock = loop_clock();
  char line[160];
  int used = 0;
  for (int k = 0; k < 8; ++k) {
    used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%d=%d ",
                          128 >> k, clock.histogram[k]);
    clock.histogram[k] = 0;
  }
  platform::message(line);
}

void force_reload(const char*) {
  g_race.force_reload = true;
  platform::message("Track will be reloaded on next restart");
}

void read_setup(const char* arguments) {
  if (!read_setup_file(g_rider_setup, arguments)) {
    platform::message("Error reading setup");
    return;
  }
  platform::message("Setup updated");
  // The mechanic hands it to the local bike when it is ridden here.
  if (RiderSlot* rider = local_rider(); rider && rider->driver == kDriverLocal) {
    g_menu.setup_changed = true;
  }
}

void write_setup(const char* arguments) {
  platform::message(write_setup_file(g_rider_setup, arguments) ? "Setup written"
                                                               : "Error writing setup");
}

// 32 bytes as 64 hex digits.
void hex_digits(const unsigned char bytes[32], char out[65]) {
  for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
}

void random_dump(const char*) {
  // The race generator's next eight numbers, from a copy so the race's draws stay as they are.
  platform::Mt19937 copy = g_race.random;
  unsigned char token[32];
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t r = static_cast<std::uint32_t>(copy());
    for (int b = 0; b < 4; ++b) token[4 * i + b] = static_cast<unsigned char>(r >> (8 * b));
  }
  char digits[65];
  hex_digits(token, digits);
  platform::messagef("CURRENT = %s", digits);
  // No state record carries a rider's token yet: every digit is still unknown.
  char unknown[65];
  std::memset(unknown, '?', 64);
  unknown[64] = '\0';
  for (int slot = 0; slot < kRiderSlots; ++slot) {
    const RiderSlot& s = g_race.slots[slot];
    if (!s.bike) continue;
    platform::messagef("%03d %3s = %s", slot, s.number.c_str(), unknown);
  }
}

void add_key(const char*) {
  render::add_camera_keyframe(g_settings.fov.value, sim::g_sim.tick);
  platform::message("Keyframe added");
}

void delete_key(const char*) {
  std::vector<render::CameraKeyframe>& keys = render::g_cameras.keyframes;
  if (keys.size() < 2) {
    keys.clear();
  } else {
    const int now = sim::g_sim.tick;
    // The first keyframe after now, and the last one not after it.
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), now,
                         [](int tick, const render::CameraKeyframe& k) { return tick < k.tick; });
    auto doomed = after;
    if (after == keys.end()) {
      doomed = after - 1;
    } else if (after != keys.begin() && now - (after - 1)->tick <= after->tick - now) {
      doomed = after - 1;
    }
    keys.erase(doomed);
  }
  platform::message("Keyframe deleted");
}

void clear_keys(const char*) {
  render::g_cameras.keyframes.clear();
  platform::message("Keyframes cleared");
}

void list_keys(const char*) {
  for (const render::CameraKeyframe& k : render::g_cameras.keyframes) {
    platform::messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                       k.position[0], k.position[1], k.position[2], k.quaternion[0],
                       k.quaternion[1], k.quaternion[2], k.quaternion[3],
                       k.tick * sim::kTickSeconds);
  }
}

void toggle_key_camera(const char*) {
  bool& mode = render::g_cameras.keyframe_mode;
  mode = !mode;
  show_toggle("Keycam mode", mode);
}

void toggle_fps(const char*) { toggle(g_settings.draw_fps, "FPS display"); }
void toggle_time(const char*) { toggle(g_settings.draw_time, "Time display"); }
void toggle_ping(const char*) { toggle(g_settings.draw_ping, "Ping display"); }

bool file_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

void send_file(const char* arguments) {
  const char* at = skip_blanks(arguments);
  const char* end = at;
  while (*end && !is_blank(*end)) ++end;
  const std::string name(at, end);
  // A name of letters, digits, "_" and "." that does not start with "." (".." would be the
  // folder above) cannot leave "@outgoing/".
  if (name.empty() || name[0] == '.' ||
      !std::all_of(name.begin(), name.end(), file_name_character)) {
    platform::message("Filename may only contain alphanumeric characters, '_' or '.'");
    return;
  }
  const std::string path = "@outgoing/" + name;
  if (path.size() > kPathMax) {
    platform::message("Filename too long");
    return;
  }
  if (g_console_link.stop_upload && g_console_link.stop_upload()) {
    platform::message("Stopping previous transfer");
  }
  data::DataStream* file = data::open_data(path.c_str(), "rb");
  if (!file) {
    platform::message("Can't open file");
    return;
  }
  data::close_data(file);
  if (!g_console_link.connected || !g_console_link.connected() || !g_console_link.start_upload) {
    platform::message("Not connected to server");
    return;
  }
  if (!g_console_link.start_upload(path.c_str())) {
    platform::message("Can't open file");
    return;
  }
  platform::message("Sending file");
}

bool contains_ignoring_case(const char* text, const std::string& pattern) {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  const char* end = text + std::strlen(text);
  return std::search(text, end, pattern.begin(), pattern.end(), same) != end || pattern.empty();
}

void list_files(const char* arguments) {
  const char* at = skip_blanks(arguments);
  std::string pattern = at;
  while (!pattern.empty() && is_blank(pattern.back())) pattern.pop_back();
  for (const char* const* name = data::data_names(); *name; ++name) {
    if (contains_ignoring_case(*name, pattern)) platform::message(*name);
  }
}

void message_lines(const char* arguments) {
  g_settings.message_lines = std::clamp(integer_argument(arguments), 0, platform::kMessageSlots);
  platform::set_message_lines(g_settings.message_lines);
  platform::messagef("Maximum showing messages is now %d", g_settings.message_lines);
}

void demo_backups(const char* arguments) {
  // The backups are numbered with two digits.
  g_settings.demo_backups = std::clamp(integer_argument(arguments), 0, 100);
  platform::messagef("Now keeping %d demo backups", g_settings.demo_backups);
}

constexpr Command kCommands[] = {
    {"savetrackinfo", kExact, save_track_info},
    {"renderstats", kExact, render_stats},
    {"togglespy", kExact, toggle_spy},
    {"bbopt", kPrefix, billboard_lookahead},
    {"pipe", kPrefix, pipe},
    {"namedemo", kPrefix, name_demo},
    {"camangle", kPrefix, camera_angle},
    {"fov", kPrefix, field_of_view},
    {"fpshist", kPrefix, frame_histogram},
    {"forcereload", kExact, force_reload},
    {"readsetup", kPrefix, read_setup},
    {"writesetup", kPrefix, write_setup},
    {"randdump", kExact, random_dump},
    {"addkey", kExact, add_key},
    {"deletekey", kExact, delete_key},
    {"rmkey", kExact, delete_key},
    {"clearkeys", kExact, clear_keys},
    {"listkeys", kExact, list_keys},
    {"togglekeycam", kExact, toggle_key_camera},
    {"togglefps", kExact, toggle_fps},
    {"toggletime", kExact, toggle_time},
    {"toggleping", kExact, toggle_ping},
    {"sendfile", kWord, send_file},
    {"listfiles", kWord, list_files},
    {"messagelines", kWord, message_lines},
    {"demobackups", kWord, demo_backups},
};

}  // namespace

bool console_command(const char* command) {
  for (const Command& c : kCommands) {
    if (const char* arguments = match_command(c, command)) {
      c.run(arguments);
      return true;
    }
  }
  return false;
}

}  // namespace shell
