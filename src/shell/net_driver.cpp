// net_driver.cpp -- the multiplayer client in the game: the race as the client reaches it,
// the console's link, and the online steps of the tick.
#include <cstring>

#include "ai/pilot.h"
#include "platform/platform.h"
#include "race/race.h"
#include "shell/console.h"
#include "shell/frame_loop.h"
#include "shell/menus.h"
#include "shell/race_driver.h"
#include "shell/rider_setup.h"
#include "shell/settings.h"
#include "shell/standings_input.h"
#include "shell/startup.h"
#include "shell/track_list.h"

namespace shell {

namespace {

void (*g_text_listener)(const char* text) = nullptr;

bool track_installed(void*, const char* track) { return find_track(g_tracks, track) >= 0; }

bool setup_network_race(void*, const net::NetRaceSetup& setup, race::TrackDigest* digest) {
  int lineup[kRiderSlots] = {};
  for (int slot = 0; slot < kRiderSlots && slot < net::kSlots; ++slot) {
    if ((*setup.remote)[slot]) lineup[slot] = 5;
  }
  if (!setup.spectator && setup.own_slot >= 0 && setup.own_slot < kRiderSlots) {
    lineup[setup.own_slot] = 1;
  }
  g_settings.track = setup.track;
  g_settings.track_index = find_track(g_tracks, setup.track);
  g_race.server_start_tick = setup.start_tick;
  g_race.server_riders = setup.riders;
  setup_race(lineup, false, g_race.record_demo, setup.duration, setup.laps, g_race.robot_skill);
  g_race.server_start_tick = -1;
  g_race.server_riders = nullptr;
  if (!g_race.race_loaded) return false;
  *digest = race::g_track.digest;
  const int local = g_race.local_slot;
  if (g_race.local_auto_pilot && local >= 0 && g_race.slots[local].bike) {
    g_race.slots[local].driver = kDriverAutoPilot;
    ai::pilot_begin(local, true, "kestrel");
  }
  return true;
}

int race_tick_now(void*) { return sim::g_sim.tick; }

void set_race_tick(void*, int tick) { sim::g_sim.tick = tick; }

bool local_state(void*, sim::StateRecord* record) {
  const int local = g_race.local_slot;
  if (local < 0 || !g_race.slots[local].bike) return false;
  sim::state_pack(g_race.slots[local].bike, record);
  return true;
}

int local_passed(void*, int* last_pass_tick) {
  const int local = g_race.local_slot;
  if (local < 0 || !g_race.race_loaded) return 0;
  const int passed = race::g_timing.bikes[local].passed;
  *last_pass_tick = passed > 0 ? race::pass_tick(race::g_timing, local, passed - 1) : 0;
  return passed;
}

bool remote_slot(int slot) {
  return g_race.race_loaded && slot >= 0 && slot < kRiderSlots && g_race.slots[slot].bike &&
         g_race.slots[slot].driver == kDriverHistory;
}

bool remote_state(void*, int slot, int tick, const sim::StateRecord& record) {
  if (!remote_slot(slot)) return false;
  race::add_state(race::g_history, slot, record, tick);
  race::g_timing.bikes[slot].last_update = sim::g_sim.tick;
  return true;
}

bool remote_pass(void*, int slot, int position, int tick) {
  if (!remote_slot(slot)) return false;
  // Only a state refreshes `last_update`: the bike is where its states put it, and one whose
  // states stopped is not to be touched however many of its passes come through.
  race::set_pass_tick(race::g_timing, slot, position, tick);
  race::set_passed(race::g_timing, slot, position + 1);
  return true;
}

void passes_done(void*) {
  if (!g_race.race_loaded) return;
  const bool was = race::g_timing.classified;
  race::update_order(race::g_timing, sim::g_sim.tick);
  if (race::g_timing.classified && !was) race_classified();
}

bool disable_arcade(void*) {
  const bool was = g_rider_setup.arcade.index != 0;
  const int local = g_race.local_slot;
  if (local >= 0 && g_race.slots[local].bike && g_race.slots[local].info) {
    apply_bike_adjustments(g_race.slots[local].bike,
                           setup_adjustments(g_rider_setup, *g_race.slots[local].info, true));
  }
  return was && local >= 0;
}

void off_course(void*, double bias, double scale) {
  race::g_timing.rules.slow_allowance = static_cast<int>(bias);
  race::g_timing.rules.slow_factor = scale;
}

void server_text(void*, const char* text) {
  race::record_message(race::g_recording, text, sim::g_sim.tick);
  if (g_text_listener) g_text_listener(text);
}

int menu_page(void*) { return g_menu.page; }

}  // namespace

const net::ClientHooks& net_hooks() {
  static const net::ClientHooks hooks = [] {
    net::ClientHooks h;
    h.track_installed = track_installed;
    h.setup_race = setup_network_race;
    h.tick = race_tick_now;
    h.set_tick = set_race_tick;
    h.local_state = local_state;
    h.local_passed = local_passed;
    h.remote_state = remote_state;
    h.remote_pass = remote_pass;
    h.passes_done = passes_done;
    h.disable_arcade = disable_arcade;
    h.off_course = off_course;
    h.server_text = server_text;
    h.menu_page = menu_page;
    return h;
  }();
  return hooks;
}

void net_update_own_info() {
  net::RiderInfo& own = net::g_client.own;
  own.model = g_rider_setup.bike.name();
  own.body_skin =
      g_rider_setup.rider_texture.name() == "default" ? "" : g_rider_setup.rider_texture.name();
  own.bike_skin =
      g_rider_setup.bike_texture.name() == "default" ? "" : g_rider_setup.bike_texture.name();
  own.wheel_skin =
      g_rider_setup.wheel_texture.name() == "default" ? "" : g_rider_setup.wheel_texture.name();
  own.helmet_skin =
      g_rider_setup.head_texture.name() == "default" ? "" : g_rider_setup.head_texture.name();
  own.number = g_rider_setup.number;
  own.name = g_rider_setup.name;
  if (net::net_connected(net::g_client)) net::g_client.info_changed = true;
}

void net_startup() {
  net::Client& c = net::g_client;
  c.address = g_startup.server_address;
  c.password = g_startup.server_password;
  c.fake.lag_s = g_startup.fake_lag;
  c.fake.loss = g_startup.fake_loss;
  c.stock_shapes_ok = g_startup.stock_shapes;
  net_update_own_info();
  c.info_changed = false;
  g_console_link.connected = [] { return net::net_connected(net::g_client); };
  g_console_link.send_chat = [](const char* text) {
    net::net_queue_reliable(net::g_client, net::kPayloadText, text, std::strlen(text));
  };
  g_console_link.stop_upload = [] { return net::net_stop_upload(net::g_client); };
  g_console_link.start_upload = [](const char* path) {
    return net::net_send_file(net::g_client, path);
  };
}

void network_exchange() {
  if (net::g_client.address.empty()) return;
  net::net_service(net::g_client, net_hooks(), loop_clock().total);
}

bool net_race_may_tick() {
  if (net::g_client.address.empty()) return true;
  return net::g_client.state == net::kRacing && net::g_client.server_tick_seen;
}

void net_after_tick() {
  if (!race_online() || !g_race.race_loaded) return;
  if (sim::g_sim.tick % 512 != 510) return;
  passes_done(nullptr);
  write_race_results();
}

CatchUp net_catch_up() {
  CatchUp c;
  const net::Client& client = net::g_client;
  c.connected =
      net::net_connected(client) && client.state == net::kRacing && client.latest_server_tick > 0;
  if (!c.connected) return c;
  c.behind =
      (static_cast<double>(client.latest_server_tick) - 1 - sim::g_sim.tick) / sim::kTicksPerSecond;
  // The catch-up mark: once the server's clock is past the gate drop, a late client closes
  // the gap gently rather than racing through the start.
  c.past_mark = static_cast<int>(client.latest_server_tick) > g_race.start_tick;
  return c;
}

void net_set_text_listener(void (*listener)(const char* text)) { g_text_listener = listener; }

}  // namespace shell
