#!/bin/sh
# net-race.sh -- whole online races on loopback: korvex-server and two headless clients
# (korvex-race --connect, Ann and Bob) race LAPS laps of TRACK, once on a clean line and once
# with both clients losing 20% of what they receive and hearing it 0.2 s late. Prints, for
# each race, its wall time, the server's results and the classification each client printed.
# Every program stops by itself (the clients after their time limit, the server after its
# first results or its own limit).
#
#   scripts/net-race.sh [TRACK] [LAPS] [BUILD_GAME_FOLDER]
#
# Defaults: rabbithill, 2 laps, build/game; NET_RACES="clean lossy" names the races run. Two laps
# of Rabbit Hill take several minutes a race: this is run by hand, not by the test suite.
set -eu
cd "$(dirname "$0")/.."
track=${1:-rabbithill}
laps=${2:-2}
game_dir=${3:-build/game}
port=${NET_RACE_PORT:-19835}
limit=${NET_RACE_LIMIT:-900}  # seconds any one program may run

for program in korvex-server korvex-race; do
  [ -x "$game_dir/$program" ] || { echo "net-race: no $program in $game_dir (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  for pid in ${ann:-} ${bob:-} ${server:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# race NAME [CLIENT_OPTIONS...]
race() {
  name=$1
  shift
  dir=$work/$name
  mkdir -p "$dir/server" "$dir/ann" "$dir/bob"
  started=$(date +%s.%N)
  XDG_DATA_HOME=$dir/server "$game_dir/korvex-server" --port "$port" --bind 127.0.0.1 \
    --track "$track" --laps "$laps" --warmup 6 --races 1 --run-for "$((limit + 30))" \
    --uploads "$dir/server/uploads" >"$dir/server.log" 2>&1 &
  server=$!
  sleep 0.5
  XDG_DATA_HOME=$dir/ann "$game_dir/korvex-race" --connect "127.0.0.1:$port" --name Ann \
    --number 11 --time-limit "$limit" "$@" >"$dir/ann.log" 2>&1 &
  ann=$!
  XDG_DATA_HOME=$dir/bob "$game_dir/korvex-race" --connect "127.0.0.1:$port" --name Bob \
    --number 12 --time-limit "$limit" "$@" >"$dir/bob.log" 2>&1 &
  bob=$!
  status=0
  wait "$ann" || status=1
  wait "$bob" || status=1
  # The server stops after its results; without riders it would wait out its own limit.
  for _ in $(seq 30); do kill -0 "$server" 2>/dev/null || break; sleep 0.5; done
  kill "$server" 2>/dev/null && status=1
  wait "$server" || status=1
  ann= bob= server=
  ended=$(date +%s.%N)
  echo "race=$name track=$track laps=$laps options=\"$*\" status=$status" \
    "wall_s=$(awk "BEGIN { printf \"%.1f\", $ended - $started }")"
  grep "event=result" "$dir/server.log" | sed 's/^/server: /' || true
  for client in ann bob; do
    grep -E "^(rider|rode|states_received)=" "$dir/$client.log" | sed "s/^/$client: /" || true
  done
  [ "$status" -eq 0 ] || { echo "net-race: $name failed; logs:" >&2; tail -5 "$dir"/*.log >&2; }
  return "$status"
}

result=0
for name in ${NET_RACES:-clean lossy}; do
  case $name in
    clean) race clean || result=1 ;;
    lossy) race lossy --fake-loss 20 --fake-lag 0.2 || result=1 ;;
    *) echo "net-race: no race '$name' (clean, lossy)" >&2; exit 2 ;;
  esac
done
exit "$result"
