// server.cpp -- the race server: slots and sessions, the handshake's replies, one race at a
// time with its timing decided here, states relayed 32 times a second, chat and uploads.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "net/net.h"

namespace net {

namespace {

constexpr std::size_t kOutgoingMax = 2048;  // reliable messages queued for one client

void log_line(Server& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_line(Server& s, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (s.hooks.log) s.hooks.log(s.hooks.context, line);
}

void send_to(Server& s, const Address& to, const WireWriter& w) {
  if (!w.ok) return;
  ++s.datagrams_out;
  if (s.hooks.send) {
    s.hooks.send(s.hooks.context, to, w.bytes, static_cast<int>(w.size));
  } else if (s.socket >= 0) {
    net_send(s.socket, w.bytes, static_cast<int>(w.size), to);
  }
}

void send_client(Server& s, int slot, const WireWriter& w) {
  send_to(s, s.clients[slot].address, w);
}

void queue_text(ServerClient& c, std::uint8_t type, const std::string& text) {
  reliable_queue(c.channel, type, text.data(), text.size());
}

// A display name for logs: the rider's name, or "-".
const char* name_of(const ServerClient& c) {
  return c.info.name.empty() ? "-" : c.info.name.c_str();
}

bool in_race(const Server& s, int slot) {
  const ServerClient& c = s.clients[slot];
  return c.state == kInRace && c.race_id == s.race.race_id;
}

int riders_in_race(const Server& s) {
  int n = 0;
  for (const ServerClient& c : s.clients)
    if (c.state != kFree && c.rides) ++n;
  return n;
}

void enter_rider(Server& s, int slot) {
  s.clients[slot].rides = true;
  const double start[3] = {0, 0, 0};
  race::timing_add_bike(s.timing, slot, race::kRiderRemote, start);
  s.timing.bikes[slot].last_update = static_cast<int>(s.tick);
}

void send_race_info(Server& s, int slot) {
  WireWriter w;
  encode_race_info(w, s.race);
  s.clients[slot].race_id = s.race.race_id;
  send_client(s, slot, w);
}

void drop_client(Server& s, int slot, const char* reason) {
  ServerClient& c = s.clients[slot];
  if (c.state == kFree) return;
  log_line(s, "event=leave slot=%d name=%s reason=%s", slot, name_of(c), reason);
  if (c.rides && s.race_loaded && s.timing.bikes[slot].in_use) {
    s.timing.bikes[slot].in_use = false;
    race::update_order(s.timing, static_cast<int>(s.tick));
  }
  c = ServerClient{};
}

void start_race(Server& s, double now_s, bool same_track) {
  if (s.config.tracks.empty()) return;
  const int count = static_cast<int>(s.config.tracks.size());
  if (!same_track && s.races > 0) s.rotation = (s.rotation + 1) % count;
  for (int tried = 0; tried < count; ++tried) {
    const std::string& track = s.config.tracks[s.rotation];
    race::TrackDigest digest{};
    if (!s.hooks.load_track || s.hooks.load_track(s.hooks.context, track, &digest)) {
      s.race.track = track;
      s.race.digest = digest;
      s.race_loaded = true;
      break;
    }
    log_line(s, "event=error text=\"can't load track %s\"", track.c_str());
    s.rotation = (s.rotation + 1) % count;
  }
  if (!s.race_loaded) return;
  ++s.races;
  s.race.race_id += 1;
  s.race.duration =
      static_cast<std::uint32_t>(std::lround(s.config.minutes * 60 * sim::kTicksPerSecond));
  s.race.laps = static_cast<std::uint32_t>(s.config.laps);
  s.race.start_tick =
      static_cast<std::uint32_t>(std::lround(s.config.warmup_s * sim::kTicksPerSecond));
  s.race_epoch = now_s;
  s.tick = 0;
  s.results_sent = false;
  s.next_race_at = 0;
  race::RaceRules rules;
  rules.start_tick = static_cast<int>(s.race.start_tick);
  rules.duration = static_cast<int>(s.race.duration);
  rules.extra_laps = static_cast<int>(s.race.laps);
  rules.online = true;
  rules.local_slot = -1;
  rules.slow_factor = s.config.off_course_scale;
  rules.slow_allowance = static_cast<int>(s.config.off_course_bias);
  s.timing = race::Timing{};
  race::timing_setup(s.timing, race::g_track, rules);
  log_line(s, "event=race_start race=%u track=%s laps=%u minutes=%g", s.race.race_id,
           s.race.track.c_str(), s.race.laps, s.config.minutes);
  // Everybody in the old race is moved to the new one; its riders ride this one too.
  s.roster_changed = false;
  s.roster_restart_at = now_s;
  for (int slot = 0; slot < kSlots; ++slot) {
    ServerClient& c = s.clients[slot];
    if (c.state != kFree && c.rides) enter_rider(s, slot);
    c.has_state = false;
    c.relayed.fill(0);
    if (c.state == kInRace) {
      WireWriter w;
      encode_server_u32(w, kRestart, s.race.race_id);
      send_client(s, slot, w);
    }
  }
}

void send_results(Server& s) {
  s.results_sent = true;
  const race::Timing& t = s.timing;
  for (int i = 0; i < t.classification_length; ++i) {
    const race::OrderEntry& e = t.classification[i];
    const ServerClient& c = s.clients[e.slot];
    const int laps = race::laps_from_passed(t, e.passed);
    const double seconds = (e.last_tick - static_cast<int>(s.race.start_tick)) /
                           static_cast<double>(sim::kTicksPerSecond);
    char time[32];
    race::format_time(time, sizeof time, seconds);
    const std::string number = c.info.number.empty() ? "0" : c.info.number;
    const std::string name = c.info.name.empty() ? "Rider" : c.info.name;
    // The cut-track penalty and the positions it was counted from, as korvex-race prints them
    // offline: a time far past the race's own length is then read from the log, not guessed.
    std::string missed;
    for (int k = 0; k < t.bikes[e.slot].passed; ++k) {
      if (race::pass_tick(t, e.slot, k) != -1) continue;
      if (!missed.empty()) missed += ',';
      missed += std::to_string(k);
    }
    if (missed.empty()) missed = "-";
    log_line(s,
             "event=result race=%u place=%d slot=%d number=%s name=%s laps=%d time=%s "
             "penalty_s=%.2f penalty_laps=%d missed=%s",
             s.race.race_id, i + 1, e.slot, number.c_str(), name.c_str(), laps, time,
             t.penalty_ticks[e.slot] / static_cast<double>(sim::kTicksPerSecond),
             t.penalty_laps[e.slot], missed.c_str());
    char text[200];
    std::snprintf(text, sizeof text, "Result %d: #%s %s, %d laps, %s", i + 1, number.c_str(),
                  name.c_str(), laps, time);
    for (int slot = 0; slot < kSlots; ++slot)
      if (s.clients[slot].state != kFree) queue_text(s.clients[slot], kPayloadText, text);
  }
}

// The next message of the race set-up: another rider's information, then the race start.
void send_setup(Server& s, int slot, std::uint32_t after) {
  ServerClient& c = s.clients[slot];
  const bool in_current = c.race_id == s.race.race_id;
  for (int other = after == kNoSlot ? 0 : static_cast<int>(after) + 1; other < kSlots; ++other) {
    const ServerClient& o = s.clients[other];
    if (!in_current || other == slot || o.state == kFree || !o.rides) continue;
    WireWriter w;
    encode_rider_text(w, kRiderInfo, c.race_id, static_cast<std::uint32_t>(other), o.info_text);
    send_client(s, slot, w);
    return;
  }
  // Riders enter until the gate drops; later arrivals watch until the next race.
  if (!c.rides && in_current && s.tick < s.race.start_tick &&
      riders_in_race(s) < s.config.max_riders) {
    enter_rider(s, slot);
    // Clients already racing were not told of this rider: the race is set up again for all
    // (soon, once arrivals settle), which the protocol allows only through a new race.
    for (int other = 0; other < kSlots; ++other) {
      const ServerClient& o = s.clients[other];
      if (other != slot && (o.state == kSettingUp || o.state == kInRace) &&
          o.race_id == s.race.race_id)
        s.roster_changed = true;
    }
  }
  WireWriter w;
  const bool entered = in_current && c.rides;
  encode_rider_text(w, kRaceStart, c.race_id, entered ? static_cast<std::uint32_t>(slot) : kNoSlot,
                    c.info_text);
  send_client(s, slot, w);
}

bool safe_upload_name(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.';
  });
}

void upload_command(Server& s, int slot, const std::vector<std::uint8_t>& payload) {
  ServerClient& c = s.clients[slot];
  const std::string text(payload.begin(), payload.end());
  static const std::string kPart = "sendpart -";
  static const std::string kName = "namefile ";
  if (text == "sendfile") {
    c.uploading = true;
    c.upload_bytes.clear();
    queue_text(c, kPayloadCommand, "sendready");
  } else if (text.compare(0, kPart.size(), kPart) == 0) {
    if (!c.uploading) return;
    if (static_cast<long>(c.upload_bytes.size() + text.size() - kPart.size()) >
        s.config.upload_max) {
      c.uploading = false;
      c.upload_bytes.clear();
      queue_text(c, kPayloadCommand, "senddenied");
      log_line(s, "event=upload slot=%d refused=too_large", slot);
      return;
    }
    c.upload_bytes.append(text, kPart.size(), std::string::npos);
  } else if (text.compare(0, kName.size(), kName) == 0) {
    if (!c.uploading) return;
    c.uploading = false;
    const std::string name = text.substr(kName.size());
    if (!safe_upload_name(name)) {
      log_line(s, "event=upload slot=%d refused=bad_name", slot);
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(s.config.uploads, ec);
    const std::string path = s.config.uploads + "/" + std::to_string(slot) + "_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(c.upload_bytes.data(), static_cast<std::streamsize>(c.upload_bytes.size()));
    log_line(s, "event=upload slot=%d name=%s bytes=%zu saved=%d", slot, name.c_str(),
             c.upload_bytes.size(), out.good() ? 1 : 0);
    c.upload_bytes.clear();
  }
}

void deliver(Server& s, int slot, const IncomingMessage& m) {
  ServerClient& c = s.clients[slot];
  switch (m.payload_type) {
    case kPayloadClientInfo: {
      const std::string text(m.payload.begin(), m.payload.end());
      c.info_text = text.substr(0, kClientInfoMax);
      c.info = parse_client_info(c.info_text);
      break;
    }
    case kPayloadText: {
      const std::string text(m.payload.begin(), m.payload.end());
      const std::string line = std::string(name_of(c)) + ": " + text.substr(0, 400);
      log_line(s, "event=chat slot=%d", slot);
      for (ServerClient& o : s.clients)
        if (o.state != kFree) queue_text(o, kPayloadText, line);
      break;
    }
    case kPayloadPasses: {
      std::uint32_t race_id = 0, k = 0, tick = 0;
      if (!decode_client_pass(m.payload, &race_id, &k, &tick)) break;
      if (race_id != s.race.race_id || !c.rides || !in_race(s, slot)) break;
      // A pass list is grown up to k: keep k within any real race's length.
      if (k >= 100000 || tick > INT32_MAX) break;
      race::set_pass_tick(s.timing, slot, static_cast<int>(k), static_cast<int>(tick));
      race::set_passed(s.timing, slot, static_cast<int>(k) + 1);
      race::update_order(s.timing, static_cast<int>(s.tick));
      const auto relay =
          encode_server_passes(race_id, {PassRecord{static_cast<std::uint32_t>(slot), k, tick}});
      for (int other = 0; other < kSlots; ++other)
        if (other != slot && s.clients[other].state != kFree)
          reliable_queue(s.clients[other].channel, kPayloadPasses, relay.data(), relay.size());
      break;
    }
    case kPayloadCommand:
      upload_command(s, slot, m.payload);
      break;
    default:
      break;
  }
}

void send_commands(Server& s, ServerClient& c) {
  char text[64];
  if (s.config.no_arcade) queue_text(c, kPayloadCommand, "no_arcade");
  std::snprintf(text, sizeof text, "off_course_bias %g", s.config.off_course_bias);
  queue_text(c, kPayloadCommand, text);
  std::snprintf(text, sizeof text, "off_course_scale %g", s.config.off_course_scale);
  queue_text(c, kPayloadCommand, text);
  if (!s.config.knockout.empty()) queue_text(c, kPayloadCommand, "knockout " + s.config.knockout);
}

void hello(Server& s, const Address& from, double now_s) {
  int free_slot = -1, clients = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    ServerClient& c = s.clients[slot];
    if (c.state != kFree && c.address == from) {
      if (c.state == kGreeted) {
        WireWriter w;
        encode_hello_reply(w, static_cast<std::uint32_t>(slot), c.session_id, kProtocolVersion);
        send_client(s, slot, w);
        c.last_heard = now_s;
        return;
      }
      // The same address starting over: its old connection is gone.
      drop_client(s, slot, "rejoined");
    }
    if (s.clients[slot].state == kFree) {
      if (free_slot < 0) free_slot = slot;
    } else {
      ++clients;
    }
  }
  if (free_slot < 0 || clients >= s.config.max_riders) {
    WireWriter w;
    encode_byte(w, kServerFull);
    send_to(s, from, w);
    return;
  }
  ServerClient& c = s.clients[free_slot];
  c = ServerClient{};
  c.state = kGreeted;
  c.address = from;
  do c.session_id = s.random();
  while (c.session_id == 0);
  c.last_heard = now_s;
  WireWriter w;
  encode_hello_reply(w, static_cast<std::uint32_t>(free_slot), c.session_id, kProtocolVersion);
  send_client(s, free_slot, w);
}

}  // namespace

void server_handle(Server& s, const Address& from, const void* bytes, std::size_t size,
                   double now_s) {
  ++s.datagrams_in;
  ClientDatagram d;
  if (size > static_cast<std::size_t>(kDatagramMax) || !decode_client_datagram(bytes, size, &d))
    return;
  if (d.type == kHello) {
    if (d.value == 1) hello(s, from, now_s);
    return;
  }
  const std::uint32_t slot = d.header.slot;
  const bool known = slot < static_cast<std::uint32_t>(kSlots) && s.clients[slot].state != kFree &&
                     s.clients[slot].session_id == d.header.session_id &&
                     s.clients[slot].address == from;
  if (d.type == kLeave) {
    // Answered even when unknown, so that a refused client stops repeating it.
    WireWriter w;
    encode_byte(w, kLeave);
    send_to(s, from, w);
    if (known) drop_client(s, static_cast<int>(slot), "left");
    return;
  }
  if (!known) return;
  ServerClient& c = s.clients[slot];
  c.last_heard = now_s;
  const int i = static_cast<int>(slot);
  switch (d.type) {
    case kClientInfo:
      if (c.state == kGreeted) {
        if (!s.config.password.empty() &&
            d.proof != password_proof(s.config.password, c.session_id)) {
          WireWriter w;
          encode_server_text(w, "Wrong password");
          send_client(s, i, w);
          log_line(s, "event=refused slot=%d reason=password", i);
          c = ServerClient{};
          return;
        }
        c.info_text = d.text;
        c.info = parse_client_info(d.text);
        c.state = kJoined;
        log_line(s, "event=join slot=%d name=%s number=%s bike=%s address=%s", i, name_of(c),
                 c.info.number.c_str(), c.info.model.c_str(), address_text(from).c_str());
        send_commands(s, c);
      }
      if (c.state == kJoined && s.race_loaded) send_race_info(s, i);
      break;
    case kTrackAck:
      if ((c.state == kJoined || c.state == kSettingUp) && d.race_id == c.race_id) {
        c.state = kSettingUp;
        send_setup(s, i, kNoSlot);
      }
      break;
    case kRiderAck:
      if (c.state == kSettingUp && d.race_id == c.race_id) send_setup(s, i, d.value);
      break;
    case kReady:
      if ((c.state == kSettingUp || c.state == kInRace) && d.race_id == c.race_id) {
        c.state = kInRace;
        WireWriter w;
        encode_server_tick(w, c.race_id, s.tick, 0);
        send_client(s, i, w);
      }
      break;
    case kStates:
      if (c.state != kInRace || d.race_id != c.race_id) break;
      // The newest server tick the client has seen, against the server's clock now: the round
      // trip every other client is told of (the lobby's pings).
      if (d.server_tick != 0 && s.race_loaded && c.race_id == s.race.race_id) {
        const double now_tick = std::max(0.0, now_s - s.race_epoch) * sim::kTicksPerSecond;
        const double trip = now_tick - d.server_tick;
        if (trip >= 0 && trip < 0x7fff) c.round_trip = static_cast<int>(trip);
      }
      if (static_cast<std::int32_t>(d.client_tick - c.client_tick) > 0 || !c.has_state) {
        c.client_tick = d.client_tick;
        if (c.rides && c.race_id == s.race.race_id) {
          c.latest.slot = static_cast<std::uint16_t>(slot);
          c.latest.tick = d.client_tick;
          c.latest.record = d.record;
          c.has_state = true;
        }
      }
      break;
    case kRestartRequest:
      if (c.state == kInRace && s.config.allow_restart && s.race_loaded) {
        log_line(s, "event=restart slot=%d name=%s", i, name_of(c));
        start_race(s, now_s, true);
      }
      break;
    case kRestart:
      if (c.state == kInRace && d.race_id == s.race.race_id) {
        c.state = kJoined;
        send_race_info(s, i);
      }
      break;
    case kReliable: {
      std::vector<IncomingMessage> now;
      if (!reliable_receive(c.channel, d.sequence, d.payload_type, d.payload, &now)) break;
      WireWriter w;
      encode_server_u32(w, kAck, d.sequence);
      send_client(s, i, w);
      for (const IncomingMessage& m : now) {
        deliver(s, i, m);
        if (s.clients[slot].state == kFree) break;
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

void relay_states(Server& s) {
  std::vector<const ServerClient*> senders;
  for (const ServerClient& c : s.clients)
    if (c.state == kInRace && c.has_state && c.rides && c.race_id == s.race.race_id)
      senders.push_back(&c);
  for (int slot = 0; slot < kSlots; ++slot) {
    ServerClient& c = s.clients[slot];
    if (c.state != kInRace) continue;
    if (c.race_id != s.race.race_id) {
      // Set up for an older race: move it on.
      WireWriter w;
      encode_server_u32(w, kRestart, s.race.race_id);
      send_client(s, slot, w);
      continue;
    }
    std::vector<StateEntry> entries;
    for (const ServerClient* o : senders) {
      if (o == &c || o->latest.tick == c.relayed[o->latest.slot]) continue;
      StateEntry e = o->latest;
      e.status = state_status(s.timing.bikes[e.slot].finished, o->round_trip);
      entries.push_back(e);
      c.relayed[o->latest.slot] = o->latest.tick;
    }
    std::size_t at = 0;
    do {
      const std::size_t n = std::min<std::size_t>(entries.size() - at, kStatesPerDatagram);
      WireWriter w;
      if (n == 0) {
        encode_server_tick(w, c.race_id, s.tick, c.client_tick);
      } else {
        encode_states_header(w, c.race_id, s.tick, c.client_tick, static_cast<std::uint32_t>(n));
        for (std::size_t k = 0; k < n; ++k) append_state(w, entries[at + k]);
        s.states_relayed += static_cast<long>(n);
      }
      send_client(s, slot, w);
      at += n;
    } while (at < entries.size());
  }
}

}  // namespace

void server_service(Server& s, double now_s) {
  if (s.socket >= 0) {
    std::uint8_t buffer[kDatagramMax + 1];
    Address from;
    for (int n; (n = net_receive(s.socket, buffer, kDatagramMax, &from)) >= 0;)
      server_handle(s, from, buffer, static_cast<std::size_t>(n), now_s);
    net_take_error();
  }
  if (!s.race_loaded) {
    start_race(s, now_s, false);
    if (!s.race_loaded) return;
  }
  const std::uint32_t before = s.tick;
  const double elapsed = std::max(0.0, now_s - s.race_epoch);
  s.tick = static_cast<std::uint32_t>(elapsed * sim::kTicksPerSecond);
  // Riders still connected are current; the silent are dropped below, not waited for.
  for (int slot = 0; slot < kSlots; ++slot)
    if (s.clients[slot].state != kFree && s.clients[slot].rides && s.timing.bikes[slot].in_use)
      s.timing.bikes[slot].last_update = static_cast<int>(s.tick);
  if (s.tick / 512 != before / 512 || s.tick < before)
    race::update_order(s.timing, static_cast<int>(s.tick));
  if (s.tick / 4 != before / 4) relay_states(s);
  for (int slot = 0; slot < kSlots; ++slot) {
    ServerClient& c = s.clients[slot];
    if (c.state == kFree) continue;
    if (now_s - c.last_heard > s.config.timeout_s) {
      drop_client(s, slot, "timeout");
      continue;
    }
    // A client that acknowledges nothing while chat and passes pile up for it is gone in all
    // but name; its queue must not grow without bound.
    if (c.channel.outgoing.size() > kOutgoingMax) {
      drop_client(s, slot, "backlog");
      continue;
    }
    if (const OutgoingMessage* m = reliable_due(c.channel, now_s)) {
      WireWriter w;
      encode_server_reliable(w, m->sequence, m->payload_type, m->payload.data(), m->payload.size());
      send_client(s, slot, w);
    }
  }
  if (s.timing.classified && !s.results_sent) {
    send_results(s);
    s.next_race_at = now_s + s.config.results_s;
  }
  if (s.next_race_at > 0 && now_s >= s.next_race_at) start_race(s, now_s, false);
  if (s.roster_changed && s.tick < s.race.start_tick && now_s - s.roster_restart_at >= 1) {
    log_line(s, "event=reannounce race=%u", s.race.race_id);
    start_race(s, now_s, true);
  }
}

bool server_start(Server& s, double now_s, std::string* error) {
  Address bind;
  if (!s.config.bind.empty() && !net_resolve(s.config.bind.c_str(), s.config.port, &bind)) {
    *error = "can't resolve " + s.config.bind;
    return false;
  }
  s.socket = net_socket(s.config.port, bind.host);
  if (s.socket < 0) {
    *error = "can't open UDP port " + std::to_string(s.config.port) + " (" + net_take_error() + ")";
    return false;
  }
  s.random.seed(static_cast<std::uint32_t>(now_s * 1000) ^ 0x5eed);
  start_race(s, now_s, false);
  if (!s.race_loaded) {
    *error = "no track of the rotation can be loaded";
    return false;
  }
  return true;
}

void server_stop(Server& s) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (s.clients[slot].state == kFree) continue;
    WireWriter w;
    encode_byte(w, kLeave);
    send_client(s, slot, w);
    drop_client(s, slot, "server_stopped");
  }
  net_close(s.socket);
  s.socket = -1;
}

int server_client_count(const Server& s) {
  return static_cast<int>(std::count_if(s.clients.begin(), s.clients.end(),
                                        [](const ServerClient& c) { return c.state != kFree; }));
}

// ---------------------------------------------------------------------------
// Options.

bool set_server_option(ServerConfig* c, const std::string& key, const std::string& value) {
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  const bool is_number = !value.empty() && end && *end == '\0' && std::isfinite(number);
  if (key == "password") {
    c->password = value;
  } else if (key == "track") {
    if (value.empty()) return false;
    c->tracks.push_back(value);
  } else if (key == "bind") {
    Address a;
    if (!net_resolve(value.c_str(), kDefaultPort, &a)) return false;
    c->bind = value;
  } else if (key == "uploads") {
    if (value.empty()) return false;
    c->uploads = value;
  } else if (key == "knockout") {
    c->knockout = value;
  } else if (!is_number) {
    return false;
  } else if (key == "port") {
    if (number < 1 || number > 65535 || number != std::floor(number)) return false;
    c->port = static_cast<int>(number);
  } else if (key == "laps") {
    if (number < 0 || number > 100 || number != std::floor(number)) return false;
    c->laps = static_cast<int>(number);
  } else if (key == "minutes") {
    if (number < 0 || number > 600) return false;
    c->minutes = number;
  } else if (key == "max_riders") {
    if (number < 1 || number > kSlots || number != std::floor(number)) return false;
    c->max_riders = static_cast<int>(number);
  } else if (key == "warmup") {
    if (number < 1 || number > 600) return false;
    c->warmup_s = number;
  } else if (key == "timeout") {
    if (number < 1 || number > 600) return false;
    c->timeout_s = number;
  } else if (key == "results") {
    if (number < 0 || number > 600) return false;
    c->results_s = number;
  } else if (key == "no_arcade") {
    c->no_arcade = number != 0;
  } else if (key == "off_course_bias") {
    c->off_course_bias = number;
  } else if (key == "off_course_scale") {
    c->off_course_scale = number;
  } else if (key == "upload_max") {
    if (number < 0 || number > (1 << 30)) return false;
    c->upload_max = static_cast<long>(number);
  } else {
    return false;
  }
  return true;
}

bool read_server_config(const std::string& text, ServerConfig* config, std::string* error) {
  std::size_t at = 0;
  int line_number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    line.erase(0, first);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    const auto trim = [](std::string t) {
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
      return t;
    };
    if (eq == std::string::npos ||
        !set_server_option(config, trim(line.substr(0, eq)), trim(line.substr(eq + 1)))) {
      *error = "line " + std::to_string(line_number) + ": " + line;
      return false;
    }
  }
  return true;
}

}  // namespace net
