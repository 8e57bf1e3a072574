// wire.cpp -- every datagram's layout, written and read in one place for client and server.
#include <algorithm>
#include <cstring>

#include "net/net.h"

namespace net {

WireReader wire_reader(const void* bytes, std::size_t size) {
  WireReader r;
  r.bytes = static_cast<const std::uint8_t*>(bytes);
  r.size = bytes ? size : 0;
  return r;
}

std::size_t remaining(const WireReader& r) { return r.ok ? r.size - r.at : 0; }

namespace {

bool take(WireReader& r, std::size_t count) {
  if (!r.ok || count > r.size - r.at) {
    r.ok = false;
    return false;
  }
  return true;
}

}  // namespace

std::uint8_t read_u8(WireReader& r) {
  if (!take(r, 1)) return 0;
  return r.bytes[r.at++];
}

std::uint16_t read_u16(WireReader& r) {
  if (!take(r, 2)) return 0;
  const std::uint16_t v = static_cast<std::uint16_t>(r.bytes[r.at] | (r.bytes[r.at + 1] << 8));
  r.at += 2;
  return v;
}

std::uint32_t read_u32(WireReader& r) {
  if (!take(r, 4)) return 0;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | r.bytes[r.at + i];
  r.at += 4;
  return v;
}

void read_bytes(WireReader& r, void* out, std::size_t count) {
  if (!take(r, count)) {
    std::memset(out, 0, count);
    return;
  }
  std::memcpy(out, r.bytes + r.at, count);
  r.at += count;
}

std::string read_rest_text(WireReader& r) {
  if (!r.ok) return {};
  const char* begin = reinterpret_cast<const char*>(r.bytes + r.at);
  const std::size_t count = r.size - r.at;
  r.at = r.size;
  return std::string(begin, strnlen(begin, count));
}

void write_u8(WireWriter& w, std::uint8_t v) { write_bytes(w, &v, 1); }

void write_u16(WireWriter& w, std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  write_bytes(w, b, 2);
}

void write_u32(WireWriter& w, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 24)};
  write_bytes(w, b, 4);
}

void write_bytes(WireWriter& w, const void* data, std::size_t count) {
  if (!w.ok || count > kDatagramMax - w.size) {
    w.ok = false;
    return;
  }
  if (count) std::memcpy(w.bytes + w.size, data, count);
  w.size += count;
}

void write_text(WireWriter& w, const std::string& text) {
  write_bytes(w, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// From the client.

namespace {

void write_header(WireWriter& w, DatagramType type, const ClientHeader& h) {
  write_u8(w, type);
  write_u32(w, h.slot);
  write_u32(w, h.session_id);
}

// The hello's bytes 5..8: a mark of this program, which the server does not require.
constexpr std::uint8_t kHelloMark[4] = {'K', 'V', 'X', '6'};
// The client information's bytes 13..40 are reserved and sent as zeros.
constexpr std::size_t kClientInfoReserved = 28;
constexpr std::size_t kClientInfoHeader = 41;

}  // namespace

void encode_hello(WireWriter& w, bool has_password) {
  write_u8(w, kHello);
  write_u8(w, has_password ? 1 : 0);
  const std::uint8_t zeros[3] = {};
  write_bytes(w, zeros, 3);
  write_bytes(w, kHelloMark, 4);
  write_u32(w, 1);
}

void encode_client_info(WireWriter& w, const ClientHeader& h, std::uint32_t proof,
                        const std::string& text) {
  write_header(w, kClientInfo, h);
  write_u32(w, proof);
  const std::uint8_t reserved[kClientInfoReserved] = {};
  write_bytes(w, reserved, kClientInfoReserved);
  write_text(w, text.substr(0, kClientInfoMax));
}

void encode_header_u32(WireWriter& w, DatagramType type, const ClientHeader& h,
                       std::uint32_t value) {
  write_header(w, type, h);
  write_u32(w, value);
}

void encode_rider_ack(WireWriter& w, const ClientHeader& h, std::uint32_t race_id,
                      std::uint32_t last_rider_slot) {
  write_header(w, kRiderAck, h);
  write_u32(w, race_id);
  write_u32(w, last_rider_slot);
}

void encode_client_state(WireWriter& w, const ClientHeader& h, std::uint32_t race_id,
                         std::uint32_t server_tick, std::uint32_t client_tick,
                         const sim::StateRecord& record) {
  write_header(w, kStates, h);
  write_u32(w, race_id);
  write_u32(w, server_tick);
  write_u32(w, client_tick);
  write_bytes(w, record.bytes, sim::kStateRecordSize);
}

void encode_leave(WireWriter& w, const ClientHeader& h) { write_header(w, kLeave, h); }

void encode_client_reliable(WireWriter& w, const ClientHeader& h, std::uint32_t sequence,
                            std::uint8_t payload_type, const std::uint8_t* payload,
                            std::size_t size) {
  write_header(w, kReliable, h);
  write_u32(w, sequence);
  write_u8(w, payload_type);
  write_bytes(w, payload, size);
}

bool decode_client_datagram(const void* bytes, std::size_t size, ClientDatagram* out) {
  *out = ClientDatagram{};
  WireReader r = wire_reader(bytes, size);
  const std::uint8_t type = read_u8(r);
  if (!r.ok) return false;
  out->type = static_cast<DatagramType>(type);
  if (type == kHello) {
    out->has_password = read_u8(r) != 0;
    std::uint8_t skip[7];
    read_bytes(r, skip, sizeof skip);
    out->value = read_u32(r);
    return r.ok && remaining(r) == 0;
  }
  out->header.slot = read_u32(r);
  out->header.session_id = read_u32(r);
  if (!r.ok) return false;
  switch (type) {
    case kClientInfo: {
      out->proof = read_u32(r);
      std::uint8_t reserved[kClientInfoReserved];
      read_bytes(r, reserved, sizeof reserved);
      if (remaining(r) > kClientInfoMax) return false;
      out->text = read_rest_text(r);
      return r.ok;
    }
    case kTrackAck:
    case kReady:
    case kRestart:
      out->race_id = read_u32(r);
      break;
    case kRestartRequest:
    case kAck:
      out->value = read_u32(r);
      break;
    case kRiderAck:
      out->race_id = read_u32(r);
      out->value = read_u32(r);
      break;
    case kStates:
      out->race_id = read_u32(r);
      out->server_tick = read_u32(r);
      out->client_tick = read_u32(r);
      read_bytes(r, out->record.bytes, sim::kStateRecordSize);
      break;
    case kLeave:
      break;
    case kReliable: {
      out->sequence = read_u32(r);
      out->payload_type = read_u8(r);
      if (!r.ok || remaining(r) > kPayloadMax) return false;
      out->payload.assign(r.bytes + r.at, r.bytes + r.size);
      r.at = r.size;
      break;
    }
    default:
      return false;
  }
  if (type == kAck) out->sequence = out->value;
  return r.ok && remaining(r) == 0;
}

// ---------------------------------------------------------------------------
// From the server.

void encode_byte(WireWriter& w, DatagramType type) { write_u8(w, type); }

void encode_hello_reply(WireWriter& w, std::uint32_t slot, std::uint32_t session_id,
                        std::uint32_t version) {
  write_u8(w, kHelloReply);
  write_u32(w, slot);
  write_u32(w, session_id);
  write_u32(w, version);
}

void encode_race_info(WireWriter& w, const RaceInfo& race) {
  write_u8(w, kRaceInfo);
  write_u32(w, race.race_id);
  write_u32(w, race.duration);
  write_u32(w, race.laps);
  write_u32(w, race.start_tick);
  write_bytes(w, race.digest.bytes, sizeof race.digest.bytes);
  write_text(w, race.track);
}

void encode_rider_text(WireWriter& w, DatagramType type, std::uint32_t race_id, std::uint32_t value,
                       const std::string& text) {
  write_u8(w, type);
  write_u32(w, race_id);
  write_u32(w, value);
  write_text(w, text.substr(0, kClientInfoMax));
}

void encode_server_tick(WireWriter& w, std::uint32_t race_id, std::uint32_t server_tick,
                        std::uint32_t echo) {
  write_u8(w, kServerTick);
  write_u32(w, race_id);
  write_u32(w, server_tick);
  write_u32(w, echo);
}

void encode_states_header(WireWriter& w, std::uint32_t race_id, std::uint32_t server_tick,
                          std::uint32_t echo, std::uint32_t count) {
  encode_server_tick(w, race_id, server_tick, echo);
  w.bytes[0] = kStates;
  write_u32(w, count);
}

void append_state(WireWriter& w, const StateEntry& entry) {
  write_u16(w, entry.slot);
  write_u16(w, entry.status);
  write_u32(w, entry.tick);
  write_bytes(w, entry.record.bytes, sim::kStateRecordSize);
}

void encode_server_u32(WireWriter& w, DatagramType type, std::uint32_t value) {
  write_u8(w, type);
  write_u32(w, value);
}

void encode_server_text(WireWriter& w, const std::string& text) {
  write_u8(w, kServerText);
  write_text(w, text.substr(0, kDatagramMax - 1));
}

void encode_server_reliable(WireWriter& w, std::uint32_t sequence, std::uint8_t payload_type,
                            const std::uint8_t* payload, std::size_t size) {
  write_u8(w, kReliable);
  write_u32(w, sequence);
  write_u8(w, payload_type);
  write_bytes(w, payload, size);
}

bool decode_server_datagram(const void* bytes, std::size_t size, ServerDatagram* out) {
  *out = ServerDatagram{};
  WireReader r = wire_reader(bytes, size);
  const std::uint8_t type = read_u8(r);
  if (!r.ok) return false;
  out->type = static_cast<DatagramType>(type);
  switch (type) {
    case kServerFull:
    case kLeave:
      break;
    case kHelloReply:
      out->slot = read_u32(r);
      out->session_id = read_u32(r);
      out->version = read_u32(r);
      break;
    case kRaceInfo:
      out->race.race_id = read_u32(r);
      out->race.duration = read_u32(r);
      out->race.laps = read_u32(r);
      out->race.start_tick = read_u32(r);
      read_bytes(r, out->race.digest.bytes, sizeof out->race.digest.bytes);
      out->race.track = read_rest_text(r);
      out->race_id = out->race.race_id;
      return r.ok;
    case kRiderInfo:
    case kRaceStart:
      out->race_id = read_u32(r);
      out->value = read_u32(r);
      out->text = read_rest_text(r);
      return r.ok;
    case kServerTick:
      out->race_id = read_u32(r);
      out->server_tick = read_u32(r);
      out->echo = read_u32(r);
      break;
    case kStates: {
      out->race_id = read_u32(r);
      out->server_tick = read_u32(r);
      out->echo = read_u32(r);
      const std::uint32_t count = read_u32(r);
      if (!r.ok) return false;
      // Only whole records within the datagram are read; a count beyond them is a lie that
      // the client reports and survives.
      const std::size_t fit = remaining(r) / kStateEntrySize;
      if (count <= fit && remaining(r) != count * static_cast<std::size_t>(kStateEntrySize))
        return false;
      const std::size_t n = count < fit ? count : fit;
      out->truncated = count > fit;
      out->states.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        StateEntry& e = out->states[i];
        e.slot = read_u16(r);
        e.status = read_u16(r);
        e.tick = read_u32(r);
        read_bytes(r, e.record.bytes, sim::kStateRecordSize);
      }
      return r.ok;
    }
    case kRestartRequest:
    case kRestart:
    case kAck:
      out->value = read_u32(r);
      out->race_id = out->value;
      out->sequence = out->value;
      break;
    case kServerText:
      out->text = read_rest_text(r);
      return r.ok;
    case kReliable:
      out->sequence = read_u32(r);
      out->payload_type = read_u8(r);
      if (!r.ok || remaining(r) > kPayloadMax) return false;
      out->payload.assign(r.bytes + r.at, r.bytes + r.size);
      return true;
    default:
      return false;
  }
  return r.ok && remaining(r) == 0;
}

// ---------------------------------------------------------------------------
// Gate passes.

std::vector<std::uint8_t> encode_client_pass(std::uint32_t race_id, std::uint32_t position,
                                             std::uint32_t tick) {
  WireWriter w;
  write_u32(w, race_id);
  write_u32(w, position);
  write_u32(w, tick);
  return {w.bytes, w.bytes + w.size};
}

bool decode_client_pass(const std::vector<std::uint8_t>& payload, std::uint32_t* race_id,
                        std::uint32_t* position, std::uint32_t* tick) {
  WireReader r = wire_reader(payload.data(), payload.size());
  *race_id = read_u32(r);
  *position = read_u32(r);
  *tick = read_u32(r);
  return r.ok && remaining(r) == 0;
}

std::vector<std::uint8_t> encode_server_passes(std::uint32_t race_id,
                                               const std::vector<PassRecord>& passes) {
  WireWriter w;
  write_u32(w, race_id);
  write_u32(w, static_cast<std::uint32_t>(passes.size()));
  for (const PassRecord& p : passes) {
    write_u32(w, p.slot);
    write_u32(w, p.position);
    write_u32(w, p.tick);
  }
  return {w.bytes, w.bytes + w.size};
}

bool decode_server_passes(const std::vector<std::uint8_t>& payload, std::uint32_t* race_id,
                          std::vector<PassRecord>* passes) {
  passes->clear();
  WireReader r = wire_reader(payload.data(), payload.size());
  *race_id = read_u32(r);
  const std::uint32_t count = read_u32(r);
  if (!r.ok || remaining(r) != static_cast<std::size_t>(count) * 12) return false;
  passes->resize(count);
  for (PassRecord& p : *passes) {
    p.slot = read_u32(r);
    p.position = read_u32(r);
    p.tick = read_u32(r);
  }
  return r.ok;
}

std::uint16_t state_status(bool finished, int round_trip_ticks) {
  const int carried = round_trip_ticks < 0 ? 0 : std::min(round_trip_ticks, 0x7ffe) + 1;
  return static_cast<std::uint16_t>((carried << 1) | (finished ? 1 : 0));
}

int status_round_trip(std::uint16_t status) { return (status >> 1) - 1; }

}  // namespace net
