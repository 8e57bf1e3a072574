// korvex_server.cpp -- the dedicated race server: races the tracks of its rotation for the
// clients that join, with no window, no GL and no audio. Logs one key=value line per join,
// leave, race start and result on standard output.
#include <poll.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "net/net.h"
#include "platform/platform.h"
#include "race/race.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void usage() {
  std::fprintf(stderr,
               "usage: korvex-server [--config FILE] [--port P] [--bind ADDRESS] [--password TEXT] "
               "[--track DIR]... [--laps L] [--minutes M] [--max-riders N] [--warmup S] "
               "[--timeout S] [--results S] [--no-arcade] [--uploads DIR] [--upload-max BYTES] "
               "[--run-for S] [--races N]\n");
}

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool load_track(void*, const std::string& track, race::TrackDigest* digest) {
  // Only plain folder names: a configured name never reaches outside the data folders.
  if (track.empty() || track.find_first_of("/\\") != std::string::npos || track[0] == '.')
    return false;
  race::TrackLoadOptions options;
  if (!race::track_load(("@" + track).c_str(), options) || race::g_track.checkpoints.empty())
    return false;
  *digest = race::g_track.digest;
  return true;
}

int g_results = 0;

void log_line(void*, const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
  if (std::strncmp(line, "event=result ", 13) == 0 && std::strstr(line, " place=1 ")) ++g_results;
}

}  // namespace

int main(int argc, char** argv) {
  net::Server server;
  double run_for = 0;
  long races = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-arcade") {
      server.config.no_arcade = true;
      continue;
    }
    if (a == "--help") {
      usage();
      return 0;
    }
    if (a.compare(0, 2, "--") != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "korvex-server: %s '%s'\n",
                   a.compare(0, 2, "--") != 0 ? "unknown argument" : "a value is needed after",
                   a.c_str());
      usage();
      return 2;
    }
    const std::string value = argv[++i];
    if (a == "--config") {
      std::ifstream in(value);
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      if (!in || !net::read_server_config(text.str(), &server.config, &error)) {
        std::fprintf(stderr, "korvex-server: bad config file '%s'%s%s\n", value.c_str(),
                     error.empty() ? "" : ": ", error.c_str());
        return 2;
      }
      continue;
    }
    if (a == "--run-for" || a == "--races") {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end || !(v > 0)) {
        std::fprintf(stderr, "korvex-server: bad value for %s: '%s'\n", a.c_str(), value.c_str());
        return 2;
      }
      if (a == "--run-for") {
        run_for = v;
      } else {
        races = static_cast<long>(v);
      }
      continue;
    }
    std::string key = a.substr(2);
    for (char& c : key)
      if (c == '-') c = '_';
    if (!net::set_server_option(&server.config, key, value)) {
      std::fprintf(stderr, "korvex-server: bad option %s '%s'\n", a.c_str(), value.c_str());
      usage();
      return 2;
    }
  }
  if (server.config.laps <= 0 && server.config.minutes <= 0) {
    std::fprintf(stderr, "korvex-server: a race needs laps or minutes\n");
    return 2;
  }
  if (server.config.tracks.empty()) server.config.tracks.push_back("rabbithill");
  server.hooks.load_track = load_track;
  server.hooks.log = log_line;
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });

  const double start = now_s();
  std::string error;
  if (!net::server_start(server, now_s() - start, &error)) {
    std::fprintf(stderr, "korvex-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("event=listening port=%d tracks=%zu laps=%d minutes=%g max_riders=%d\n",
              server.config.port, server.config.tracks.size(), server.config.laps,
              server.config.minutes, server.config.max_riders);
  std::fflush(stdout);
  const std::clock_t cpu_start = std::clock();
  double results_done = -1;
  while (!g_stop) {
    const double t = now_s() - start;
    if (run_for > 0 && t >= run_for) break;
    // After the last race's results, serve on until every client has them (at most 5 s).
    if (races > 0 && g_results >= races) {
      if (results_done < 0) results_done = t;
      bool pending = false;
      for (const net::ServerClient& c : server.clients)
        pending = pending || (c.state != net::kFree && !c.channel.outgoing.empty());
      if (!pending || t - results_done > 5) break;
    }
    // Wake for a datagram or for the next tick, whichever comes first.
    pollfd p{server.socket, POLLIN, 0};
    poll(&p, 1, 2);
    net::server_service(server, now_s() - start);
  }
  const double wall = now_s() - start;
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  net::server_stop(server);
  std::printf(
      "event=stopped seconds=%.1f cpu_percent=%.2f datagrams_in=%ld datagrams_out=%ld "
      "states_relayed=%ld\n",
      wall, wall > 0 ? 100.0 * cpu / wall : 0.0, server.datagrams_in, server.datagrams_out,
      server.states_relayed);
  return 0;
}
