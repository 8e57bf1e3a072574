#!/bin/sh
# net-load.sh -- korvex-server under load on loopback: CLIENTS light clients (korvex-net-load)
# race on it for SECONDS; prints the clients' figures (states received, their delay) and the
# server's (CPU share, datagrams). Stops by itself.
#
#   scripts/net-load.sh [CLIENTS] [SECONDS] [BUILD_GAME_FOLDER]
set -eu
cd "$(dirname "$0")/.."
clients=${1:-40}
seconds=${2:-20}
game_dir=${3:-build/game}
port=${NET_LOAD_PORT:-19834}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$game_dir/korvex-server" --port "$port" --bind 127.0.0.1 --max-riders "$clients" \
  --warmup 600 --run-for "$((seconds + 3))" >"$log" 2>&1 &
server=$!
sleep 0.5
"$game_dir/korvex-net-load" --connect "127.0.0.1:$port" --clients "$clients" --seconds "$seconds"
status=$?
wait "$server" || true
grep "event=stopped" "$log" | tr ' ' '\n' | grep -v "^event=" | sed 's/^/server_/'
exit "$status"
