// korvex_net_load.cpp -- a load test for korvex-server: many light clients in one process
// (no physics; each sends a made-up state every fourth tick, as a rider does) race on a server
// for a bounded time, and the figures of what came back are printed as key=value lines.
//
//   korvex-net-load --connect HOST[:PORT] [--clients 40] [--seconds 20]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"

namespace {

struct LoadClient {
  net::Client client;
  net::ClientHooks hooks;
  int tick = 0;
  long states = 0;
  double delay_sum = 0;  // ticks
  int delay_max = 0;
};

net::ClientHooks hooks_for(LoadClient& c) {
  net::ClientHooks h;
  h.context = &c;
  h.track_installed = [](void*, const char*) { return true; };
  // No track is loaded here: the server's own digest is taken as the local one.
  h.setup_race = [](void* context, const net::NetRaceSetup&, race::TrackDigest* digest) {
    *digest = static_cast<LoadClient*>(context)->client.race.digest;
    return true;
  };
  h.tick = [](void* context) { return static_cast<LoadClient*>(context)->tick; };
  h.set_tick = [](void* context, int tick) { static_cast<LoadClient*>(context)->tick = tick; };
  h.local_state = [](void* context, sim::StateRecord* record) {
    const int tick = static_cast<LoadClient*>(context)->tick;
    std::memcpy(record->bytes, &tick, sizeof tick);
    return true;
  };
  h.remote_state = [](void* context, int, int tick, const sim::StateRecord&) {
    auto* c = static_cast<LoadClient*>(context);
    const int delay = c->tick - tick;
    ++c->states;
    c->delay_sum += delay;
    if (delay > c->delay_max) c->delay_max = delay;
    return true;
  };
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  int clients = 40;
  double seconds = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "korvex-net-load: %s needs a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    char* end = nullptr;
    if (a == "--connect") {
      address = v;
    } else if (a == "--clients") {
      clients = static_cast<int>(std::strtol(v, &end, 10));
      if (*end || clients < 1 || clients > net::kSlots) clients = -1;
    } else if (a == "--seconds") {
      seconds = std::strtod(v, &end);
      if (*end || !(seconds > 0 && seconds <= 600)) seconds = -1;
    } else {
      std::fprintf(stderr, "korvex-net-load: unknown option '%s'\n", a.c_str());
      return 2;
    }
    if (clients < 0 || seconds < 0) {
      std::fprintf(stderr, "korvex-net-load: bad value '%s' for %s\n", v, a.c_str());
      return 2;
    }
  }
  if (address.empty()) {
    std::fprintf(stderr,
                 "usage: korvex-net-load --connect HOST[:PORT] [--clients N] [--seconds S]\n");
    return 2;
  }
  std::vector<std::unique_ptr<LoadClient>> load;
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<LoadClient>();
    c->hooks = hooks_for(*c);
    c->client.address = address;
    c->client.own.model = "crf250(2008)";
    c->client.own.number = std::to_string(i + 1);
    c->client.own.name = "Load" + std::to_string(i + 1);
    load.push_back(std::move(c));
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  long ticks = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - began).count();
    if (now >= seconds) break;
    while (ticks < static_cast<long>(now * 128)) {
      ++ticks;
      for (auto& c : load) {
        ++c->tick;
        net::net_service(c->client, c->hooks, ticks / 128.0);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int racing = 0;
  long states = 0;
  double delay_sum = 0;
  int delay_max = 0;
  for (auto& c : load) {
    racing += c->client.state == net::kRacing ? 1 : 0;
    states += c->states;
    delay_sum += c->delay_sum;
    if (c->delay_max > delay_max) delay_max = c->delay_max;
    net::net_leave_now(c->client);
  }
  const double per_client_per_s = states / (seconds * clients);
  std::printf("clients=%d\nracing=%d\nseconds=%g\nstates_received=%ld\n", clients, racing, seconds,
              states);
  std::printf("states_per_client_per_s=%.1f\nexpected_per_client_per_s=%.1f\n", per_client_per_s,
              32.0 * (clients - 1));
  std::printf("state_delay_mean_ms=%.1f\nstate_delay_max_ms=%.1f\n",
              states ? delay_sum / states * 1000 / 128 : 0.0, delay_max * 1000.0 / 128);
  return racing == clients ? 0 : 1;
}
