// fuzz_net_client.cpp -- the multiplayer client's handling of arbitrary datagrams, in every
// connection state.
//
// The first byte picks the state the client is brought to through a well-formed handshake
// (contacting, identified, track known, riders, race set up, racing, restarting, leaving);
// the rest is a list of datagrams, each a length byte and its bytes, handed to the client with
// a tick's service between them. Whatever arrives, the client reads nothing past a datagram,
// keeps its slot, entry and rider marks in range and its queues bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "net/net.h"

namespace {

using fuzz_support::check;

struct Peer {
  std::vector<std::vector<std::uint8_t>> inbox;
  std::size_t next = 0;
};

int peer_send(void*, const void*, int length) { return length; }

int peer_receive(void* context, void* buffer, int size) {
  auto* p = static_cast<Peer*>(context);
  if (p->next >= p->inbox.size()) return -1;
  const auto& d = p->inbox[p->next++];
  if (static_cast<int>(d.size()) > size) return -1;
  std::copy(d.begin(), d.end(), static_cast<std::uint8_t*>(buffer));
  return static_cast<int>(d.size());
}

int g_tick = 0;

net::ClientHooks hooks() {
  net::ClientHooks h;
  h.track_installed = [](void*, const char* t) { return std::string(t) == "rabbithill"; };
  h.setup_race = [](void*, const net::NetRaceSetup& s, race::TrackDigest* d) {
    check(s.own_slot >= 0 && s.own_slot < net::kSlots);
    check(s.riders && s.remote);
    d->bytes[0] = 7;
    return true;
  };
  h.tick = [](void*) { return g_tick; };
  h.set_tick = [](void*, int t) { g_tick = t; };
  h.local_state = [](void*, sim::StateRecord*) { return true; };
  h.remote_state = [](void*, int slot, int tick, const sim::StateRecord&) {
    check(slot >= 0 && slot < net::kSlots && tick >= 0);
    return true;
  };
  h.remote_pass = [](void*, int slot, int k, int tick) {
    check(slot >= 0 && slot < net::kSlots && k >= 0 && tick >= 0);
    return true;
  };
  return h;
}

void push(Peer& p, const net::WireWriter& w) { p.inbox.emplace_back(w.bytes, w.bytes + w.size); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::input_path("net_client");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const net::ClientHooks h = hooks();
  Peer peer;
  net::Client c;
  c.transport = {&peer, peer_send, peer_receive};
  c.address = "127.0.0.1";
  g_tick = 0;
  double now = 0;
  const auto service = [&] {
    now += 1.0 / 128;
    ++g_tick;
    net::net_service(c, h, now);
  };
  service();
  // The handshake, as far as the first byte asks.
  const int steps = data[0] % 8;
  net::WireWriter w;
  if (steps >= 1) net::encode_hello_reply(w, 5, 99, net::kProtocolVersion), push(peer, w);
  net::RaceInfo info;
  info.race_id = 3;
  info.laps = 2;
  info.digest.bytes[0] = 7;
  info.track = "rabbithill";
  if (steps >= 2) w = {}, net::encode_race_info(w, info), push(peer, w);
  if (steps >= 3)
    w = {}, net::encode_rider_text(w, net::kRiderInfo, 3, 2, "m\n1\nA"), push(peer, w);
  if (steps >= 4)
    w = {}, net::encode_rider_text(w, net::kRaceStart, 3, 5, "m\n2\nB"), push(peer, w);
  if (steps >= 5) w = {}, net::encode_server_tick(w, 3, 100, 0), push(peer, w);
  if (steps == 6) w = {}, net::encode_server_u32(w, net::kRestart, 4), push(peer, w);
  if (steps == 7) w = {}, net::encode_server_text(w, "bye"), push(peer, w);
  service();

  std::size_t at = 1;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    peer.inbox.emplace_back(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    service();
    check(c.slot <= net::kNoSlot || !c.open);
    check(c.last_rider_slot == net::kNoSlot || c.last_rider_slot < net::kSlots);
    check(c.channel.early.size() <= static_cast<std::size_t>(net::kEarlyMax));
    for (const auto& m : c.channel.outgoing) check(m.payload.size() <= net::kPayloadMax);
    check(c.fake.queue.size() <= static_cast<std::size_t>(net::kLagQueueMax));
  }
  net::net_reset(c);
  return 0;
}
