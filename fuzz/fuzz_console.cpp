// fuzz_console.cpp -- the chat and command line over arbitrary typing.
//
// Each input line is typed into the line character by character and submitted with Enter, at
// times half a second apart, with a client that says it is connected. Whatever is typed, the
// entry, history and scroll stay within their limits, the settings the commands change stay in
// their ranges, chat sent stays within its size, and every upload asked for is a plain name in
// "@outgoing/".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data.h"
#include "platform/platform.h"
#include "render/render.h"
#include "shell/console.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool plain_upload(const char* path) {
  const char* prefix = "@outgoing/";
  if (std::strncmp(path, prefix, std::strlen(prefix)) != 0) return false;
  const char* name = path + std::strlen(prefix);
  return *name && *name != '.' && !std::strpbrk(name, "/\\");
}

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  char folder[] = "/tmp/fuzz_console-XXXXXX";
  if (!mkdtemp(folder)) __builtin_trap();
  setenv("XDG_DATA_HOME", folder, 1);
  setenv("KV_HOME", folder, 1);
  setenv("TAVO_LOGFILE", "/dev/null", 1);
  platform::log_control("NOFLUSH");
  data::data_reset_for_test();
  shell::g_settings = shell::default_settings();
  shell::g_rider_setup = shell::default_rider_setup();
  shell::g_console_link.connected = [] { return true; };
  shell::g_console_link.send_chat = [](const char* text) {
    check(std::strlen(text) <= shell::kChatTextMax);
  };
  shell::g_console_link.stop_upload = [] { return false; };
  shell::g_console_link.start_upload = [](const char* path) {
    check(plain_upload(path));
    return true;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  set_up_once();
  shell::console_reset();
  render::g_cameras.keyframes.clear();  // "addkey" would pile them up over the run
  const unsigned enter = platform::key_code_for_name("enter");
  double now = 0;
  shell::console_open_line(0);
  for (std::size_t i = 0; i < size; ++i) {
    // A line feed stands for Enter; a byte 0xff and the next give a key's scan code (its top
    // bit marks an extended key: the history and scroll keys among them).
    unsigned code = bytes[i];
    if (code == '\n') {
      code = enter;
    } else if (code == 0xff && i + 1 < size) {
      const unsigned scan = bytes[++i];
      code = platform::kKeyBase + (scan & 0x7f) + (scan & 0x80 ? 256 : 0);
    }
    shell::console_key(code, true, now);
    now += 0.5;
    if (!shell::g_console.open) shell::console_open_line(0);
    const shell::Console& c = shell::g_console;
    check(c.entry.size() <= static_cast<std::size_t>(shell::kConsoleLineMax));
    check(c.count >= 0 && c.count <= shell::kConsoleHistory);
    check(c.position >= 0 && c.position <= c.count);
    check(c.scroll >= 0 && c.scroll <= shell::kConsoleScrollMax);
    check(shell::g_settings.fov.value >= 10 && shell::g_settings.fov.value <= 170);
    check(shell::g_settings.message_lines >= 0 &&
          shell::g_settings.message_lines <= platform::kMessageSlots);
  }
  return 0;
}
