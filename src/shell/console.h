// console.h -- the chat and command line over the race: the entry line and its history, the
// message scroll, the typed commands and chat (private to the shell).
//
// The chat key opens the line; from then on the frame loop hands every pressed key and typed
// character to `console_key` until the line closes (Enter with a line that was taken, or Esc,
// which the loop handles itself). A line beginning with "/" or "\" is a command, any other a
// chat message for the server.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace shell {

constexpr int kConsoleHistory = 100;       // earlier lines kept
constexpr int kConsoleLineMax = 120;       // characters of the entry line
constexpr int kConsoleScrollMax = 950;     // the message scroll, 0..this
constexpr int kChatPageLines = 50;         // message lines the chat page shows
constexpr std::size_t kChatTextMax = 466;  // bytes of chat text sent to the server
constexpr double kChatInterval = 2.0;      // s of total time between two chat lines

// The multiplayer client as the console needs it. The shell fills the members once a client
// exists; a member left empty behaves as "not connected" (the placeholder until then).
struct ConsoleLink {
  // Whether the client is connected to a server.
  std::function<bool()> connected;
  // Queues `text` (at most kChatTextMax bytes) to the server as a chat message on the
  // reliable channel.
  std::function<void(const char* text)> send_chat;
  // Stops the file upload that is running, if any; true when one was.
  std::function<bool()> stop_upload;
  // Starts uploading the data file `path` ("@outgoing/" + a checked name): opens it and
  // queues the transfer's announcement on the reliable channel. False when the file cannot
  // be opened.
  std::function<bool(const char* path)> start_upload;
};
extern ConsoleLink g_console_link;

// The entry line's state; it lives for the whole run.
struct Console {
  bool open = false;
  std::string entry;  // the text being typed, at most kConsoleLineMax characters
  // lines[0] holds the line being edited while the history is walked, lines[1..count] the
  // earlier lines, newest first.
  std::string lines[kConsoleHistory + 1];
  int count = 0;
  int position = 0;  // the history slot the entry came from (0: the line being edited)
  int scroll = 0;    // message lines scrolled back, 0..kConsoleScrollMax
  double last_chat = 0;
  bool chatted = false;  // a chat line has been taken (last_chat is its total time, s)
  // The character the key that opened the line types next (its text event follows the key
  // press), which must not land in the line; 0 for none.
  unsigned swallow = 0;
};
extern Console g_console;

// Opens the line; `opening_character` is the character the chat key types (0: none).
void console_open_line(unsigned opening_character);
void console_close_line();

// A key pressed (or a character typed: codes 0..255) while the line is open, at total time
// `now_s`. Enter or keypad Enter submits the line: a line that is taken goes on the history,
// the entry is cleared and the line closes; one that is not stays in the entry. An empty line
// just closes. Up and down walk the history, page up and page down scroll the messages;
// typed characters edit the line (Backspace removes the last one). Releases do nothing.
void console_key(unsigned code, bool pressed, double now_s);

// Runs a command line or sends a chat line; false when it is not taken (an unknown command,
// a chat line within kChatInterval of the last).
bool console_execute(const std::string& line, double now_s);

// The command of a line without its leading "/" or "\" (console_commands.cpp); false when
// no command matches it.
bool console_command(const char* command);

// A text message from the server: shown as a message line and written into the demo being
// recorded. The multiplayer client calls it.
void console_server_text(const char* text);

// Forgets everything typed, the history and the last chat time (tests).
void console_reset();

// Draws the chat page over the frame while the line is open.
void draw_console_page();

}  // namespace shell
