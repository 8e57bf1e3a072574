// net_fixture.h -- a fake server peer and a fake race for driving the client without sockets.
#pragma once

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "net/net.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace net_test {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The other end of the client's transport: what the client sent, and what it is to receive.
struct FakePeer {
  std::vector<Bytes> sent;      // everything the client sent, oldest first
  std::deque<Bytes> to_client;  // waiting for the client's next receive

  static int send(void* context, const void* bytes, int length) {
    auto* peer = static_cast<FakePeer*>(context);
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    peer->sent.emplace_back(b, b + length);
    return length;
  }
  static int receive(void* context, void* buffer, int size) {
    auto* peer = static_cast<FakePeer*>(context);
    if (peer->to_client.empty()) return -1;
    Bytes b = std::move(peer->to_client.front());
    peer->to_client.pop_front();
    if (static_cast<int>(b.size()) > size) return -1;
    std::copy(b.begin(), b.end(), static_cast<std::uint8_t*>(buffer));
    return static_cast<int>(b.size());
  }
  void push(const net::WireWriter& w) { to_client.emplace_back(w.bytes, w.bytes + w.size); }
  // The datagrams of a type the client sent, oldest first.
  std::vector<Bytes> sent_of(std::uint8_t type) const {
    std::vector<Bytes> out;
    for (const Bytes& b : sent)
      if (!b.empty() && b[0] == type) out.push_back(b);
    return out;
  }
};

// The race as the client sees it through its hooks.
struct FakeRace {
  std::set<std::string> tracks{"rabbithill"};
  race::TrackDigest digest{};
  int tick = 0;
  bool has_bike = true;
  int passed = 0;
  int last_pass_tick = 0;
  bool arcade = true;
  int menu_page = -1;
  int setups = 0;
  net::NetRaceSetup setup;
  struct State {
    int slot, tick;
  };
  std::vector<State> states;
  struct Pass {
    int slot, position, tick;
  };
  std::vector<Pass> passes;
  int passes_done = 0;
  std::vector<std::string> texts;
  double bias = 0, scale = 0;

  net::ClientHooks hooks() {
    net::ClientHooks h;
    h.context = this;
    h.track_installed = [](void* c, const char* t) { return self(c).tracks.count(t) > 0; };
    h.setup_race = [](void* c, const net::NetRaceSetup& s, race::TrackDigest* d) {
      self(c).setup = s;
      ++self(c).setups;
      *d = self(c).digest;
      return true;
    };
    h.tick = [](void* c) { return self(c).tick; };
    h.set_tick = [](void* c, int t) { self(c).tick = t; };
    h.local_state = [](void* c, sim::StateRecord* r) {
      r->bytes[0] = 0x5a;
      return self(c).has_bike;
    };
    h.local_passed = [](void* c, int* t) {
      *t = self(c).last_pass_tick;
      return self(c).passed;
    };
    h.remote_state = [](void* c, int slot, int tick, const sim::StateRecord&) {
      self(c).states.push_back({slot, tick});
      return true;
    };
    h.remote_pass = [](void* c, int slot, int k, int tick) {
      self(c).passes.push_back({slot, k, tick});
      return true;
    };
    h.passes_done = [](void* c) { ++self(c).passes_done; };
    h.disable_arcade = [](void* c) {
      const bool was = self(c).arcade;
      self(c).arcade = false;
      return was;
    };
    h.off_course = [](void* c, double b, double s) {
      self(c).bias = b;
      self(c).scale = s;
    };
    h.server_text = [](void* c, const char* t) { self(c).texts.push_back(t); };
    h.menu_page = [](void* c) { return self(c).menu_page; };
    return h;
  }
  static FakeRace& self(void* c) { return *static_cast<FakeRace*>(c); }
};

// Every message line shown since the ring was last cleared, oldest first.
inline Lines shown_messages() {
  Lines lines;
  for (int back = 0;; ++back) {
    const char* line = platform::recent_message(back);
    if (!*line) break;
    lines.insert(lines.begin(), line);
  }
  return lines;
}

inline bool said(const std::string& text) {
  const Lines lines = shown_messages();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace net_test
