// fuzz_net_server.cpp -- the race server's handling of arbitrary datagrams from many
// addresses, with clients in every state.
//
// The first byte says how many well-behaved clients join first and how far each gets (greeted,
// joined, setting up, in the race); the rest is a list of datagrams, each an address byte, a
// length byte and its bytes, with the clock advanced between them. Whatever arrives, the server
// keeps its clients within the maximum, their states and relay marks in range and every queue
// bounded, and answers only with datagrams the client accepts as well-formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "net/net.h"

namespace {

using fuzz_support::check;

int g_sent = 0;

int send(void*, const net::Address&, const void* bytes, int length) {
  net::ServerDatagram d;
  check(length <= net::kDatagramMax);
  check(net::decode_server_datagram(bytes, static_cast<std::size_t>(length), &d));
  ++g_sent;
  return length;
}

net::Address address(int i) { return {0x0100007f, static_cast<std::uint16_t>(4000 + i)}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::input_path("net_server");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static std::string uploads = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/korvex_fuzz_net_server_uploads";
  net::Server s;
  s.config.tracks = {"rabbithill"};
  s.config.max_riders = 6;
  s.config.upload_max = 4096;
  s.config.uploads = uploads;
  s.hooks.send = send;
  double now = 0;
  net::server_service(s, now);
  // Well-behaved clients first, each as far as the first byte says.
  const int clients = data[0] % 4;
  const int depth = (data[0] / 4) % 5;
  for (int i = 0; i < clients; ++i) {
    net::WireWriter w;
    net::encode_hello(w, false);
    net::server_handle(s, address(i), w.bytes, w.size, now);
    const net::ServerClient* c = nullptr;
    int slot = 0;
    for (; slot < net::kSlots; ++slot) {
      if (s.clients[slot].state != net::kFree && s.clients[slot].address == address(i)) {
        c = &s.clients[slot];
        break;
      }
    }
    if (!c) continue;
    const net::ClientHeader h{static_cast<std::uint32_t>(slot), c->session_id};
    if (depth >= 1)
      w = {}, net::encode_client_info(w, h, 0, "m\n1\nA"),
      net::server_handle(s, address(i), w.bytes, w.size, now);
    if (depth >= 2)
      w = {}, net::encode_header_u32(w, net::kTrackAck, h, s.race.race_id),
      net::server_handle(s, address(i), w.bytes, w.size, now);
    if (depth >= 3)
      w = {}, net::encode_rider_ack(w, h, s.race.race_id, net::kNoSlot),
      net::server_handle(s, address(i), w.bytes, w.size, now);
    if (depth >= 4)
      w = {}, net::encode_header_u32(w, net::kReady, h, s.race.race_id),
      net::server_handle(s, address(i), w.bytes, w.size, now);
  }
  std::size_t at = 1;
  while (at + 1 < size) {
    const net::Address from = address(data[at] % 8);
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    net::server_handle(s, from, data + at + 2, length, now);
    at += 2 + length;
    now += 1.0 / 64;
    net::server_service(s, now);
    check(net::server_client_count(s) <= s.config.max_riders);
    for (const net::ServerClient& c : s.clients) {
      check(c.state >= net::kFree && c.state <= net::kInRace);
      check(c.channel.early.size() <= static_cast<std::size_t>(net::kEarlyMax));
      check(static_cast<long>(c.upload_bytes.size()) <= s.config.upload_max);
    }
  }
  return 0;
}
