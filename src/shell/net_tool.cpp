// net_tool.cpp -- the headless network client of korvex-race: joins a server, rides with the
// auto pilot in real time and collects the results the server decides.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "net/net.h"
#include "platform/platform.h"
#include "shell/frame_loop.h"
#include "shell/race_driver.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "shell/track_list.h"

namespace shell {

namespace {

std::vector<std::string> g_texts;

void keep_text(const char* text) { g_texts.push_back(text); }

// "Result %d: #%s %s, %d laps, %s" from the server.
bool parse_result(const std::string& text, NetToolResult* r) {
  int place = 0, laps = 0;
  char number[8] = {}, name[128] = {}, time[32] = {};
  if (std::sscanf(text.c_str(), "Result %d: #%7s %127[^,], %d laps, %31s", &place, number, name,
                  &laps, time) != 5)
    return false;
  *r = NetToolResult{place, number, name, time, laps};
  return true;
}

// The connection's figures, taken while it lasts (a reset forgets them).
void fill_report(NetToolReport* report) {
  const net::Client& c = net::g_client;
  if (c.slot >= static_cast<std::uint32_t>(net::kSlots)) return;
  report->slot = static_cast<int>(c.slot);
  report->rode = c.entry != net::kNoSlot;
  report->states_received = c.states_received;
  if (c.states_received > 0)
    report->state_delay_mean_ms = c.state_delay_sum / c.states_received * 1000.0 / 128.0;
  report->state_delay_max_ms = c.state_delay_max * 1000.0 / 128.0;
  report->ping_ms = net::net_ping_ms(c);
}

}  // namespace

bool net_tool_race(const NetToolOptions& o, NetToolReport* report, std::string* error) {
  g_startup = StartupState{};
  g_settings = default_settings();
  rider_setup_startup();
  g_rider_setup.name = o.name;
  g_rider_setup.number = o.number;
  g_tracks = build_track_list(0);
  sim::create_world();
  reset_rider_slots();
  g_race.local_auto_pilot = true;
  g_startup.server_address = o.address;
  g_startup.server_password = o.password;
  g_startup.fake_lag = o.fake_lag;
  g_startup.fake_loss = o.fake_loss;
  // The tool carries no reference digests; the data it races with is the build's own.
  g_startup.stock_shapes = true;
  net_startup();
  g_texts.clear();
  net_set_text_listener(keep_text);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
  long ticks = 0;
  int chat_sent = 0;
  double next_chat = 0;
  double results_at = -1;  // when the last result line arrived
  std::size_t results_seen = 0;
  bool done = false;
  while (!done) {
    const double now = seconds();
    if (now > o.time_limit) {
      *error = "no results within " + std::to_string(static_cast<int>(o.time_limit)) + " s";
      break;
    }
    // One tick for each 1/128 s of wall time, as the game's clock runs.
    while (ticks < static_cast<long>(now * sim::kTicksPerSecond)) {
      ++ticks;
      // The game clock the client times its sends and the simulated lag by.
      loop_clock().total = ticks * sim::kTickSeconds;
      platform::set_game_time(loop_clock().total);
      network_exchange();
      if (g_race.race_loaded && net_race_may_tick()) race_tick();
      if (net::g_client.address.empty()) break;
    }
    if (net::g_client.address.empty()) {
      // A server that stops after its results ends the connection: the results are in.
      for (const std::string& t : g_texts) done = done || t.compare(0, 7, "Result ") == 0;
      if (!done) *error = "the connection ended";
      break;
    }
    fill_report(report);
    if (o.chat > chat_sent && net::g_client.state == net::kRacing && now >= next_chat) {
      const std::string line = "chat " + std::to_string(++chat_sent);
      net::net_queue_reliable(net::g_client, net::kPayloadText, line.data(), line.size());
      next_chat = now + 2;
    }
    if (o.progress && ticks % (10 * sim::kTicksPerSecond) == 0) {
      const int local = g_race.local_slot;
      const sim::Bike* bike = local >= 0 ? g_race.slots[local].bike : nullptr;
      const dReal* p = bike ? sim::body_position(bike, sim::kFrame) : nullptr;
      std::fprintf(stderr, "tick=%d state=%d passed=%d x=%.0f z=%.0f server_tick=%u\n",
                   sim::g_sim.tick, static_cast<int>(net::g_client.state),
                   local >= 0 ? race::g_timing.bikes[local].passed : -1, p ? p[0] : 0.0,
                   p ? p[2] : 0.0, net::g_client.latest_server_tick);
    }
    std::size_t results = 0;
    for (const std::string& t : g_texts) results += t.compare(0, 7, "Result ") == 0 ? 1 : 0;
    if (results != results_seen) {
      results_seen = results;
      results_at = now;
    }
    // The result lines come one reliable message after another; two quiet seconds end them.
    if (results_seen > 0 && now - results_at > 2 && chat_sent >= o.chat) done = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const std::string& t : g_texts) {
    NetToolResult r;
    if (parse_result(t, &r)) {
      report->results.push_back(r);
    } else if (t.find(": chat ") != std::string::npos) {
      report->chat_heard.push_back(t);
    }
  }
  net::net_leave_now(net::g_client);
  net_set_text_listener(nullptr);
  return done;
}

}  // namespace shell
