#!/bin/sh
# startup-memory.sh -- start-up time and resident memory of the game itself, without a screen:
#
#   scripts/startup-memory.sh [RUNS] [GAME_FOLDER]
#
# Defaults: 3 runs, build/game (korvex, korvex-race and the game data beside them). Each run
# starts `korvex --track rabbithill` (one computer rider) under SDL's offscreen driver with
# "--record-video", whose first picture on standard output marks the first frame drawn; then
# the game plays back a recorded race of 40 computer riders the same way and, after ten seconds
# of it, its peak resident memory (VmHWM) is read from /proc. The race of 40 is recorded once,
# first, by `korvex-race --riders 40` (one lap: a minute or two), whose own peak resident memory
# is read the same way while it races. Prints key=value figures: each run's, then the medians.
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
dir=${2:-build/game}
korvex=$dir/korvex
race=$dir/korvex-race

case $runs in
  '' | *[!0-9]* | 0) echo "startup-memory: RUNS must be a whole number above 0, not '$runs'" >&2; exit 1 ;;
esac
for tool in "$korvex" "$race"; do
  [ -x "$tool" ] || { echo "startup-memory: no $tool (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
game=""
drain=""
startup_ms=0
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$drain" ] && kill "$drain" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Peak resident memory of process $1 in MB (VmHWM, kB in /proc); empty once it has gone.
peak_mb() {
  awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || true
}

# Starts the game with the given arguments and keeps reading its pictures; sets $game and
# $startup_ms, the milliseconds from the start to the first byte of the first picture.
start_game() {
  rm -f "$work/frames"
  mkfifo "$work/frames"
  started=$(now_ms)
  XDG_DATA_HOME=$work SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$korvex" --nosound --width 1280 --height 720 "$@" --record-video \
    >"$work/frames" 2>>"$work/game.log" &
  game=$!
  exec 3<"$work/frames"
  if [ -z "$(head -c 1 <&3)" ]; then
    echo "startup-memory: the game drew no frame ($work/game.log):" >&2
    cat "$work/game.log" >&2
    exit 1
  fi
  first=$(now_ms)
  cat <&3 >/dev/null &
  drain=$!
  exec 3<&-
  startup_ms=$((first - started))
}

stop_game() {
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  wait "$drain" 2>/dev/null || true
  game=""
  drain=""
}

# The recorded race of 40 the game plays back; the race tool's memory while it races.
demo=$work/forty.kvdemo
XDG_DATA_HOME=$work "$race" --track rabbithill --riders 40 --laps 1 --record "$demo" >/dev/null &
pid=$!
race_mb=""
while kill -0 "$pid" 2>/dev/null; do
  now=$(peak_mb "$pid")
  [ -n "$now" ] && race_mb=$now
  sleep 0.2
done
wait "$pid"
echo "race_tool_40_riders_peak_mb=$race_mb"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/startup" && : >"$work/startup40" && : >"$work/game40"
run=1
while [ "$run" -le "$runs" ]; do
  start_game --track rabbithill
  stop_game
  echo "run=$run startup_first_frame_ms=$startup_ms"
  echo "$startup_ms" >>"$work/startup"

  start_game "$demo"
  sleep 10
  mb=$(peak_mb "$game")
  stop_game
  echo "run=$run startup_first_frame_40_riders_ms=$startup_ms game_40_riders_peak_mb=$mb"
  echo "$startup_ms" >>"$work/startup40"
  echo "$mb" >>"$work/game40"
  run=$((run + 1))
done

echo "median startup_first_frame_ms=$(median <"$work/startup")" \
  "startup_first_frame_40_riders_ms=$(median <"$work/startup40")" \
  "game_40_riders_peak_mb=$(median <"$work/game40")"
