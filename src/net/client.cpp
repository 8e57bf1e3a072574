// client.cpp -- the client's connection: contacting, the handshake states, racing, leaving.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "net/net.h"
#include "platform/platform.h"

namespace net {

Client g_client;

namespace {

bool has_transport(const Client& c) { return c.transport.send != nullptr; }

int send_bytes(Client& c, const WireWriter& w) {
  if (!w.ok) return -1;
  const int length = static_cast<int>(w.size);
  if (has_transport(c)) return c.transport.send(c.transport.context, w.bytes, length);
  if (c.socket < 0) return -1;
  const int n = net_send(c.socket, w.bytes, length, c.server);
  if (n < 0) {
    const std::string error = net_take_error();
    if (!error.empty()) platform::messagef("sendto error (%.100s)", error.c_str());
  }
  return n;
}

int receive_bytes(Client& c, void* buffer, int size) {
  if (has_transport(c))
    return c.transport.receive ? c.transport.receive(c.transport.context, buffer, size) : -1;
  if (c.socket < 0) return -1;
  Address from;
  for (;;) {
    const int n = net_receive(c.socket, buffer, size, &from);
    // Only the server speaks to this socket; anything else is ignored.
    if (n < 0 || from == c.server) return n;
  }
}

ClientHeader header(const Client& c) { return ClientHeader{c.slot, c.session_id}; }

void set_state(Client& c, ClientState state) {
  c.state = state;
  // The first datagram of the new state goes out at the next call.
  c.state_time = -1e9;
}

void fail(Client& c, const char* text) {
  platform::message(text);
  set_state(c, kLeaving);
}

int hook_tick(const ClientHooks& h) { return h.tick ? h.tick(h.context) : 0; }

void send_reliable(Client& c, const OutgoingMessage& m) {
  WireWriter w;
  encode_client_reliable(w, header(c), m.sequence, m.payload_type, m.payload.data(),
                         m.payload.size());
  send_bytes(c, w);
}

void clear_riders(Client& c) {
  c.riders.fill(RiderInfo{});
  c.remote.fill(false);
  c.status.fill(0);
  c.newest_tick.fill(-1);
  c.latency.fill(0);
}

void reset_ticks(Client& c) {
  c.latest_server_tick = 0;
  c.server_tick = 0;
  c.server_tick_seen = false;
  c.last_reported_passes = 0;
}

void tick_bookkeeping(Client& c, const ClientHooks& h, std::uint32_t server_tick) {
  if (!c.server_tick_seen) {
    c.server_tick_seen = true;
    // A server clock past 2^30 ticks (97 days) is nonsense; kept below it, the race clock still
    // has room to count on without overflowing.
    const std::uint32_t tick = std::min<std::uint32_t>(server_tick, kServerTickMax);
    if (h.set_tick) h.set_tick(h.context, static_cast<int>(tick));
  }
  if (static_cast<std::int32_t>(server_tick - c.latest_server_tick) > 0 ||
      c.latest_server_tick == 0) {
    c.latest_server_tick = server_tick;
    c.server_tick = server_tick;
  }
}

void enter_racing(Client& c) {
  if (c.state != kRaceSetUp) return;
  race::RaceRules rules;
  rules.duration = static_cast<int>(c.race.duration);
  rules.extra_laps = static_cast<int>(c.race.laps);
  char text[64];
  race::race_length_text(rules, text, sizeof text);
  platform::message(text);
  set_state(c, kRacing);
}

void deliver(Client& c, const ClientHooks& h, const IncomingMessage& m) {
  switch (m.payload_type) {
    case kPayloadText: {
      const std::string text(m.payload.begin(), m.payload.end());
      const std::string shown = text.substr(0, strnlen(text.c_str(), text.size()));
      platform::message(shown.c_str());
      if (h.server_text) h.server_text(h.context, shown.c_str());
      break;
    }
    case kPayloadPasses: {
      std::uint32_t race_id = 0;
      std::vector<PassRecord> passes;
      if (!decode_server_passes(m.payload, &race_id, &passes) || race_id != c.race_id) break;
      for (const PassRecord& p : passes) {
        if (p.slot >= static_cast<std::uint32_t>(kSlots) || p.slot == c.slot) continue;
        if (p.position > 1u << 20 || p.tick > INT32_MAX) continue;
        if (h.remote_pass)
          h.remote_pass(h.context, static_cast<int>(p.slot), static_cast<int>(p.position),
                        static_cast<int>(p.tick));
      }
      if (h.passes_done) h.passes_done(h.context);
      break;
    }
    case kPayloadCommand: {
      const std::string text(m.payload.begin(), m.payload.end());
      const Command command = parse_command(text.substr(0, strnlen(text.c_str(), text.size())));
      switch (command.kind) {
        case Command::kNoArcade:
          c.arcade_allowed = false;
          if (h.disable_arcade && h.disable_arcade(h.context))
            platform::message("Arcade physics disabled");
          break;
        case Command::kOffCourseBias:
        case Command::kOffCourseScale:
          (command.kind == Command::kOffCourseBias ? c.off_course_bias : c.off_course_scale) =
              command.value;
          if (h.off_course) h.off_course(h.context, c.off_course_bias, c.off_course_scale);
          break;
        case Command::kKnockout:
          c.knockout = command.knockout;
          break;
        case Command::kSendReady:
          c.upload_ready = true;
          break;
        case Command::kSendDenied:
          platform::message("Send file denied");
          c.upload_ready = false;
          if (c.upload) data::close_data(c.upload);
          c.upload = nullptr;
          break;
        case Command::kUnknown:
          break;
      }
      break;
    }
    default:
      break;
  }
}

// Ticks from an echoed tick to now; a nonsense echo gives a nonsense figure, not an overflow.
int round_trip(int now, std::uint32_t echo) {
  const std::int64_t d = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(echo);
  return static_cast<int>(std::clamp<std::int64_t>(d, -(1 << 24), 1 << 24));
}

void handle_states(Client& c, const ClientHooks& h, const ServerDatagram& d) {
  for (const StateEntry& e : d.states) {
    if (e.slot >= kSlots || !c.remote[e.slot] || e.tick > INT32_MAX) continue;
    if (static_cast<std::int64_t>(e.tick) <= c.newest_tick[e.slot]) continue;
    if (!h.remote_state || !h.remote_state(h.context, e.slot, static_cast<int>(e.tick), e.record))
      continue;
    c.newest_tick[e.slot] = e.tick;
    c.status[e.slot] = e.status;
    if (status_round_trip(e.status) >= 0) c.latency[e.slot] = status_round_trip(e.status);
    const int delay = round_trip(hook_tick(h), e.tick);
    ++c.states_received;
    c.state_delay_sum += delay;
    c.state_delay_max = std::max(c.state_delay_max, delay);
  }
  if (d.truncated) platform::message("State packet too small");
}

bool slot_set(const Client& c) { return c.slot < static_cast<std::uint32_t>(kSlots); }

}  // namespace

bool net_connected(const Client& c) { return c.open && !c.address.empty(); }

void net_reset(Client& c) {
  net_close(c.socket);
  if (c.upload) data::close_data(c.upload);
  // The run's settings outlive the connection; everything of the connection goes.
  Client fresh;
  fresh.transport = c.transport;
  fresh.password = c.password;
  fresh.own = c.own;
  fresh.stock_shapes_ok = c.stock_shapes_ok;
  fresh.fake.lag_s = c.fake.lag_s;
  fresh.fake.loss = c.fake.loss;
  c = std::move(fresh);
  clear_riders(c);
}

void net_queue_reliable(Client& c, std::uint8_t payload_type, const void* payload,
                        std::size_t size) {
  if (!net_connected(c)) {
    platform::message("Not connected to server");
    return;
  }
  reliable_queue(c.channel, payload_type, payload, size);
}

bool net_stop_upload(Client& c) {
  if (!c.upload) return false;
  data::close_data(c.upload);
  c.upload = nullptr;
  c.upload_ready = false;
  return true;
}

bool net_send_file(Client& c, const char* path) {
  net_stop_upload(c);
  data::DataStream* file = data::open_data(path, "rb");
  if (!file) return false;
  c.upload = file;
  const char* slash = std::strrchr(path, '/');
  c.upload_closing = std::string("namefile ") + (slash ? slash + 1 : path);
  c.upload_ready = false;
  c.next_chunk = 0;
  static const char kAnnounce[] = "sendfile";
  net_queue_reliable(c, kPayloadCommand, kAnnounce, sizeof kAnnounce - 1);
  return true;
}

void net_disconnect(Client& c) {
  if (!c.open) return;
  if (c.state != kContacting) {
    set_state(c, kLeaving);
    return;
  }
  platform::message("Disconnected\n");
  net_reset(c);
}

void net_leave_now(Client& c) {
  if (!c.open) return;
  WireWriter w;
  encode_leave(w, header(c));
  send_bytes(c, w);
  platform::message("Disconnecting\n");
  net_reset(c);
}

void net_request_restart(Client& c) {
  if (c.state != kRacing) return;
  WireWriter w;
  encode_header_u32(w, kRestartRequest, header(c), 1);
  send_bytes(c, w);
  platform::message("Requesting restart\n");
}

int net_ping_ms(const Client& c) {
  return slot_set(c) ? static_cast<int>(std::lround(c.latency[c.slot] * 1000.0 / 128.0)) : 0;
}

int net_rider_ping_ms(const Client& c, int slot) {
  if (slot < 0 || slot >= kSlots) return -1;
  if (slot_set(c) && static_cast<std::uint32_t>(slot) == c.slot) return net_ping_ms(c);
  if (!c.remote[slot] || status_round_trip(c.status[slot]) < 0) return -1;
  return static_cast<int>(std::lround(c.latency[slot] * 1000.0 / 128.0));
}

int net_offset_ms(const Client& c, int now_tick) {
  if (c.latest_server_tick == 0) return 0;
  const double d = static_cast<double>(now_tick) - (static_cast<double>(c.latest_server_tick) - 1);
  return static_cast<int>(std::lround(d * 1000.0 / 128.0));
}

void net_handle_datagram(Client& c, const ClientHooks& h, const void* bytes, std::size_t size,
                         double now_s) {
  (void)now_s;
  ServerDatagram d;
  if (size > static_cast<std::size_t>(kDatagramMax) || !decode_server_datagram(bytes, size, &d))
    return;
  const bool running = c.state == kRaceSetUp || c.state == kRacing;
  switch (d.type) {
    case kServerFull:
      platform::message("Server is full\n");
      break;
    case kHelloReply:
      if (c.state != kContacting) break;
      // A slot past the table is no slot: the reply fails like a wrong version.
      c.slot = d.slot < static_cast<std::uint32_t>(kSlots) ? d.slot : kNoSlot;
      c.session_id = d.session_id;
      if (d.version == kProtocolVersion && slot_set(c)) {
        set_state(c, kIdentified);
      } else {
        fail(c, "Server version does not match client version\n");
      }
      break;
    case kRaceInfo: {
      if ((c.state != kIdentified && c.state != kRestarting) || !slot_set(c)) break;
      if (c.race_id != 0 && d.race.race_id != c.race_id) break;
      c.race = d.race;
      c.race_id = d.race.race_id;
      if (h.track_installed && h.track_installed(h.context, d.race.track.c_str())) {
        c.track = d.race.track;
        clear_riders(c);
        c.last_rider_slot = kNoSlot;
        c.entry = kNoSlot;
        reset_ticks(c);
        set_state(c, kTrackKnown);
      } else {
        char text[200];
        std::snprintf(text, sizeof text, "Can't find track '%.150s'\n", d.race.track.c_str());
        fail(c, text);
      }
      break;
    }
    case kRiderInfo:
      if ((c.state != kTrackKnown && c.state != kRiders) || !slot_set(c)) break;
      if (d.race_id != c.race_id || d.value >= static_cast<std::uint32_t>(kSlots)) break;
      if (c.last_rider_slot != kNoSlot && d.value <= c.last_rider_slot) break;
      c.riders[d.value] = parse_client_info(d.text);
      c.remote[d.value] = d.value != c.slot;
      c.last_rider_slot = d.value;
      set_state(c, kRiders);
      break;
    case kRaceStart: {
      if ((c.state != kTrackKnown && c.state != kRiders) || !slot_set(c)) break;
      if (d.race_id != c.race_id) break;
      c.remote[c.slot] = false;
      c.riders[c.slot] = parse_client_info(d.text);
      c.entry = d.value;
      NetRaceSetup setup;
      setup.track = c.track;
      setup.duration = static_cast<int>(std::min<std::uint32_t>(c.race.duration, INT32_MAX));
      setup.laps = static_cast<int>(std::min<std::uint32_t>(c.race.laps, 1000));
      setup.start_tick = static_cast<int>(std::min<std::uint32_t>(c.race.start_tick, INT32_MAX));
      setup.own_slot = static_cast<int>(c.slot);
      setup.spectator = c.entry == kNoSlot;
      setup.riders = &c.riders;
      setup.remote = &c.remote;
      race::TrackDigest local{};
      set_state(c, kRaceSetUp);
      const bool ready = !h.setup_race || h.setup_race(h.context, setup, &local);
      if (!ready || (h.setup_race && std::memcmp(local.bytes, c.race.digest.bytes, 20) != 0)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Client track modified - does not match server's track (%.100s)\n",
                      c.track.c_str());
        fail(c, text);
      }
      break;
    }
    case kServerTick:
    case kStates:
      if (!running || !slot_set(c) || d.race_id != c.race_id) break;
      if (d.type == kStates) handle_states(c, h, d);
      if (d.echo != 0) c.latency[c.slot] = round_trip(hook_tick(h), d.echo);
      tick_bookkeeping(c, h, d.server_tick);
      enter_racing(c);
      break;
    case kRestartRequest:
      break;
    case kRestart:
      if (!running) break;
      if (static_cast<std::int32_t>(d.race_id - c.race_id) > 0) {
        c.race_id = d.race_id;
        set_state(c, kRestarting);
      }
      break;
    case kLeave:
      platform::message("Disconnected\n");
      net_reset(c);
      break;
    case kServerText:
      fail(c, d.text.c_str());
      break;
    case kReliable: {
      std::vector<IncomingMessage> now;
      if (!reliable_receive(c.channel, d.sequence, d.payload_type, d.payload, &now)) break;
      WireWriter w;
      encode_header_u32(w, kAck, header(c), d.sequence);
      send_bytes(c, w);
      for (const IncomingMessage& m : now) {
        deliver(c, h, m);
        // A delivered message may have ended the connection.
        if (!net_connected(c)) break;
      }
      break;
    }
    case kAck:
      reliable_acknowledged(c.channel, d.sequence);
      break;
    default:
      break;
  }
}

namespace {

bool connect(Client& c, double now_s) {
  if (!c.stock_shapes_ok) {
    platform::message("Fixed file mismatch\n");
    c.address.clear();
    return false;
  }
  if (!has_transport(c)) {
    if (!net_resolve(c.address.c_str(), kDefaultPort, &c.server)) {
      platform::message("Can't resolve address\n");
      c.address.clear();
      return false;
    }
    c.socket = net_socket();
    if (c.socket < 0) {
      platform::message("Can't create socket\n");
      c.address.clear();
      return false;
    }
  }
  c.open = true;
  c.state = kContacting;
  c.state_time = now_s;
  WireWriter w;
  encode_hello(w, !c.password.empty());
  if (send_bytes(c, w) >= 0) platform::message("Contacting server\n");
  return true;
}

void receive_all(Client& c, const ClientHooks& h, double now_s) {
  std::uint8_t buffer[kDatagramMax + 1];
  std::vector<std::uint8_t> held;
  for (;;) {
    const int n = receive_bytes(c, buffer, kDatagramMax);
    if (n < 0) break;
    if (fake_link_active(c.fake)) {
      fake_link_push(c.fake, buffer, static_cast<std::size_t>(n), now_s);
    } else {
      net_handle_datagram(c, h, buffer, static_cast<std::size_t>(n), now_s);
    }
    if (!net_connected(c)) return;
  }
  if (!has_transport(c)) {
    const std::string error = net_take_error();
    if (!error.empty()) platform::message(error.c_str());
  }
  while (fake_link_pop(c.fake, now_s, &held)) {
    net_handle_datagram(c, h, held.data(), held.size(), now_s);
    if (!net_connected(c)) return;
  }
}

void upload_step(Client& c, double now_s) {
  if (!c.upload || !c.upload_ready || now_s < c.next_chunk) return;
  c.next_chunk = now_s + kChunkInterval;
  static const char kPart[] = "sendpart -";
  std::uint8_t payload[sizeof kPart - 1 + kUploadChunk];
  std::memcpy(payload, kPart, sizeof kPart - 1);
  const std::size_t n = data::ds_read(c.upload, payload + sizeof kPart - 1, kUploadChunk);
  if (n > 0) {
    reliable_queue(c.channel, kPayloadCommand, payload, sizeof kPart - 1 + n);
  } else {
    data::close_data(c.upload);
    c.upload = nullptr;
    c.upload_ready = false;
    reliable_queue(c.channel, kPayloadCommand, c.upload_closing.data(), c.upload_closing.size());
  }
}

void racing_step(Client& c, const ClientHooks& h) {
  int last_pass_tick = 0;
  const int passed = h.local_passed ? h.local_passed(h.context, &last_pass_tick) : 0;
  if (passed != c.last_reported_passes) {
    c.last_reported_passes = passed;
    if (passed > 0) {
      const auto payload = encode_client_pass(c.race_id, static_cast<std::uint32_t>(passed - 1),
                                              static_cast<std::uint32_t>(last_pass_tick));
      reliable_queue(c.channel, kPayloadPasses, payload.data(), payload.size());
    }
  }
  const int now = hook_tick(h);
  sim::StateRecord record;
  if (c.entry != kNoSlot && slot_set(c) && now % race::kSampleInterval == 0 && h.local_state &&
      h.local_state(h.context, &record)) {
    WireWriter w;
    encode_client_state(w, header(c), c.race_id, c.latest_server_tick,
                        static_cast<std::uint32_t>(now), record);
    send_bytes(c, w);
  }
  const int page = h.menu_page ? h.menu_page(h.context) : -1;
  if (c.info_changed && page != 2 && page != 7) {
    const std::string text = client_info_text(c.own);
    reliable_queue(c.channel, kPayloadClientInfo, text.data(), text.size());
    c.info_changed = false;
  }
}

void handshake_step(Client& c, double now_s) {
  if (now_s - c.state_time < kHandshakeInterval) return;
  c.state_time = now_s;
  WireWriter w;
  const ClientHeader hd = header(c);
  switch (c.state) {
    case kContacting:
      encode_hello(w, !c.password.empty());
      platform::message("Contacting server\n");
      break;
    case kIdentified:
      encode_client_info(w, hd, c.password.empty() ? 0 : password_proof(c.password, c.session_id),
                         client_info_text(c.own));
      platform::message("Sending client info\n");
      break;
    case kTrackKnown:
      encode_header_u32(w, kTrackAck, hd, c.race_id);
      platform::message("Sending track acknowledgment\n");
      break;
    case kRiders:
      encode_rider_ack(w, hd, c.race_id, c.last_rider_slot);
      platform::messagef("Sending bike acknowledgment %d\n", static_cast<int>(c.last_rider_slot));
      break;
    case kRaceSetUp:
      encode_header_u32(w, kReady, hd, c.race_id);
      break;
    case kRestarting:
      encode_header_u32(w, kRestart, hd, c.race_id);
      platform::message("Sending restart\n");
      break;
    case kLeaving:
      encode_leave(w, hd);
      platform::message("Disconnecting\n");
      break;
    case kRacing:
      return;
  }
  send_bytes(c, w);
}

}  // namespace

void net_service(Client& c, const ClientHooks& h, double now_s) {
  if (c.address.empty()) return;
  if (!c.open) {
    connect(c, now_s);
    return;
  }
  if (c.server_tick > 0) ++c.server_tick;
  receive_all(c, h, now_s);
  if (!net_connected(c)) return;
  upload_step(c, now_s);
  if (const OutgoingMessage* m = reliable_due(c.channel, now_s)) send_reliable(c, *m);
  if (c.state == kRacing) {
    racing_step(c, h);
  } else {
    handshake_step(c, now_s);
  }
}

void push_address_history(std::array<std::string, kHistoryMax>& history, const std::string& text) {
  const std::string entry = text.substr(0, kAddressMax);
  // An address already listed moves up rather than taking a second place; otherwise the
  // oldest goes.
  int from = kHistoryMax - 1;
  for (int i = 0; i < kHistoryMax; ++i) {
    if (history[static_cast<std::size_t>(i)] == entry) {
      from = i;
      break;
    }
  }
  for (int i = from; i > 0; --i) {
    history[static_cast<std::size_t>(i)] = history[static_cast<std::size_t>(i - 1)];
  }
  history[0] = entry;
}

}  // namespace net
