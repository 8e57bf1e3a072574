// chat_page.cpp -- the chat and command page over the frame: the newest message lines and
// the "> " entry line, on a dark panel across the top of the window.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "render/render.h"
#include "render/render_internal.h"

namespace render {

namespace {

// The page's text: the HUD's message size, but never past this many pixels, so that a big
// window shows more of the lines rather than bigger ones.
constexpr float kMaxTextPixels = 18;

void line_at(const char* text, float x, float y, float height, float r, float g, float b) {
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(height, height, 1);
  draw_text_shadowed(g_font_text, text, r, g, b, 1);
  glPopMatrix();
}

}  // namespace

ChatPageLayout chat_page_layout(const ChatPage& page, int width, int height) {
  ChatPageLayout l;
  const HudLayout hud = hud_layout(width, height);
  l.text_height = std::min(hud.text_height, kMaxTextPixels);
  l.line = l.text_height * 1.15f;
  l.margin = hud.margin;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // The panel ends above the speed readout, so the gauges stay in sight under it.
  const float bottom = hud.speed.y + hud.speed.h + hud.margin;
  const float room = h - bottom - 2 * l.margin - l.line;  // above the entry line
  const int fit = l.line > 0 ? static_cast<int>(std::floor(room / l.line)) : 0;
  l.lines = std::clamp(fit, 0, std::max(page.max_lines, 0));
  const float panel_h = 2 * l.margin + l.line * static_cast<float>(l.lines + 1);
  l.panel = {0, h - panel_h, w, panel_h};
  l.entry_y = l.panel.y + l.margin + (l.line - l.text_height) / 2;
  return l;
}

void draw_chat_page(const ChatPage& page, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const ChatPageLayout l = chat_page_layout(page, width, height);
  begin_overlay(width, height);
  fill_rect(l.panel.x, l.panel.y, l.panel.w, l.panel.h, 0, 0, 0, 0.8f);
  // Newest at the bottom, just over the entry line; older lines above it.
  const float top = l.panel.y + l.panel.h - l.margin;
  for (int i = 0; i < l.lines; ++i) {
    const int back = std::max(page.scroll, 0) + (l.lines - 1 - i);
    const char* text = platform::recent_message(back);
    if (!*text) continue;
    const float y = top - l.line * static_cast<float>(i + 1) + (l.line - l.text_height) / 2;
    line_at(text, l.margin, y, l.text_height, 1, 1, 1);
  }
  // A rule between the messages and the entry line.
  const float rule_y = l.panel.y + l.margin + l.line;
  fill_rect(l.margin, rule_y, l.panel.w - 2 * l.margin, std::max(1.0f, l.text_height / 16), 0.6f,
            0.6f, 0.6f, 0.8f);
  const char* entry = page.entry ? page.entry : "";
  const float prompt_w = text_width(g_font_text, "> ") * l.text_height;
  line_at("> ", l.margin, l.entry_y, l.text_height, 1, 0.85f, 0.3f);
  line_at(entry, l.margin + prompt_w, l.entry_y, l.text_height, 1, 1, 1);
  // The caret after the text.
  const float caret_x = l.margin + prompt_w + text_width(g_font_text, entry) * l.text_height;
  fill_rect(caret_x + l.text_height * 0.1f, l.entry_y, l.text_height * 0.5f,
            std::max(1.0f, l.text_height * 0.12f), 1, 0.85f, 0.3f, 1);
  end_overlay();
}

}  // namespace render
