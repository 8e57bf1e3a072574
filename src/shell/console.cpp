// console.cpp -- the chat and command line: entry editing, history, message scroll and chat.
#include "shell/console.h"

#include <algorithm>
#include <cctype>

#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "sim/sim.h"

namespace shell {

ConsoleLink g_console_link;
Console g_console;

namespace {

// The keys the line acts on, by the platform's names.
struct ConsoleKeys {
  unsigned enter, keypad_enter, up, down, page_up, page_down;
};
const ConsoleKeys& console_keys() {
  static const ConsoleKeys keys = {
      platform::key_code_for_name("enter"),   platform::key_code_for_name("keypad enter"),
      platform::key_code_for_name("up"),      platform::key_code_for_name("down"),
      platform::key_code_for_name("page up"), platform::key_code_for_name("page down"),
  };
  return keys;
}

constexpr unsigned kBackspace = 8;

bool link_connected() { return g_console_link.connected && g_console_link.connected(); }

// The line taken: newest in the history (the oldest falls off), the entry empty again.
void push_history(const std::string& line) {
  Console& c = g_console;
  const int kept = std::min(c.count + 1, kConsoleHistory);
  for (int i = kept; i > 1; --i) c.lines[i] = c.lines[i - 1];
  c.lines[1] = line.substr(0, kConsoleLineMax);
  c.count = kept;
  c.lines[0].clear();
  c.position = 0;
  c.entry.clear();
}

// Up (+1) goes to older lines, down (-1) to newer ones; the line being edited is kept in its
// slot first, so walking back to it brings it back as it was.
void walk_history(int step) {
  Console& c = g_console;
  c.lines[c.position] = c.entry;
  c.position = std::clamp(c.position + step, 0, c.count);
  c.entry = c.lines[c.position];
}

bool chat(const std::string& line, double now_s) {
  Console& c = g_console;
  if (c.chatted && now_s - c.last_chat <= kChatInterval) {
    platform::message("No one likes a spammer");
    return false;
  }
  c.chatted = true;
  c.last_chat = now_s;
  if (!link_connected() || !g_console_link.send_chat) {
    platform::message("Not connected to server");
    return true;
  }
  g_console_link.send_chat(line.substr(0, kChatTextMax).c_str());
  return true;
}

}  // namespace

void console_open_line(unsigned opening_character) {
  g_console.open = true;
  g_console.swallow = opening_character;
}

void console_close_line() {
  g_console.open = false;
  g_console.swallow = 0;
}

bool console_execute(const std::string& line, double now_s) {
  if (!line.empty() && (line[0] == '/' || line[0] == '\\')) {
    return console_command(line.c_str() + 1);
  }
  return chat(line, now_s);
}

void console_key(unsigned code, bool pressed, double now_s) {
  if (!pressed || !g_console.open) return;
  Console& c = g_console;
  // Only the character that comes with the opening key is left out, and only right after it.
  const unsigned swallow = c.swallow;
  c.swallow = 0;
  if (swallow && code < 256 &&
      std::toupper(static_cast<int>(code)) == std::toupper(static_cast<int>(swallow))) {
    return;
  }

  const ConsoleKeys& keys = console_keys();
  if (code == keys.enter || code == keys.keypad_enter) {
    if (c.entry.empty()) {
      console_close_line();
      return;
    }
    const std::string line = c.entry;
    if (console_execute(line, now_s)) {
      push_history(line);
      console_close_line();
    }
  } else if (code == keys.up) {
    walk_history(1);
  } else if (code == keys.down) {
    walk_history(-1);
  } else if (code == keys.page_up) {
    c.scroll = std::min(c.scroll + 1, kConsoleScrollMax);
  } else if (code == keys.page_down) {
    c.scroll = std::max(c.scroll - 1, 0);
  } else if (code == kBackspace) {
    if (!c.entry.empty()) c.entry.pop_back();
  } else if (code >= 32 && code < 256 && code != 127 &&
             c.entry.size() < static_cast<std::size_t>(kConsoleLineMax)) {
    c.entry.push_back(static_cast<char>(code));
  }
}

void console_server_text(const char* text) {
  if (!text) return;
  platform::message(text);
  race::record_message(race::g_recording, text, sim::g_sim.tick);
}

void console_reset() { g_console = Console{}; }

void draw_console_page() {
  int width = 0, height = 0;
  platform::window_size(&width, &height);
  render::ChatPage page;
  page.entry = g_console.entry.c_str();
  page.scroll = g_console.scroll;
  page.max_lines = kChatPageLines;
  render::draw_chat_page(page, width, height);
}

}  // namespace shell
