#!/bin/sh
# net-shot.sh -- the game joined to a race server on loopback, with one headless client racing,
# pictured as a player sees it: korvex in an X server of its own (Xvfb), the game's own
# screenshot key.
#
#   scripts/net-shot.sh [OUTPUT_FOLDER] [WIDTHxHEIGHT] [BUILD_GAME_FOLDER]
#
# Defaults: net-shots/, 800x600, build/game. Writes 01-grid.png (the local rider at the gate
# in the warm-up), 02-racing.png (the local rider's view after the drop, the remote rider ahead
# and the ping line) and 03-remote.png (the chase camera on the remote rider: "]", Tab).
set -eu
cd "$(dirname "$0")/.."
out=${1:-net-shots}
size=${2:-800x600}
game_dir=${3:-build/game}
port=${NET_SHOT_PORT:-19833}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "net-shot: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
for program in korvex korvex-server korvex-race; do
  [ -x "$game_dir/$program" ] || { echo "net-shot: no $program in $game_dir (build it first)" >&2; exit 1; }
done

mkdir -p "$out"
work=$(mktemp -d)
cleanup() {
  for pid in ${game:-} ${rider:-} ${server:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY

# Every program stops by itself within two minutes.
"$game_dir/korvex-server" --port "$port" --bind 127.0.0.1 --track rabbithill --laps 1 \
  --warmup 12 --run-for 120 >"$work/server.log" 2>&1 &
server=$!
sleep 0.5
XDG_DATA_HOME=$work/rider "$game_dir/korvex-race" --connect "127.0.0.1:$port" --name Remote \
  --number 42 --time-limit 110 >"$work/rider.log" 2>&1 &
rider=$!
sleep 1
width=${size%x*}
height=${size#*x}
XDG_DATA_HOME=$work SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 timeout 100 "$game_dir/korvex" \
  --connect "127.0.0.1:$port" --width "$width" --height "$height" >"$work/out.log" 2>&1 &
game=$!
xdotool search --sync --name '^Korvex$' >/dev/null
for _ in $(seq 300); do
  grep -q "laps" "$work/Korvex/lastlog.txt" 2>/dev/null && break
  sleep 0.1
done

shots=0
shot() {
  shots=$((shots + 1))
  file=$(printf '%s/Korvex/screenshot%03d.png' "$work" "$shots")
  xdotool key s
  for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
  sleep 0.3
  cp "$file" "$out/$1.png"
  echo "$out/$1.png"
}

sleep 4
shot 01-grid
# The gate drops 12 s into the race (the race is set up once more as the game's rider
# enters, so that both riders see each other); the remote rider leaves the grid.
sleep 18
shot 02-racing
xdotool key bracketright
sleep 0.5
xdotool key Tab
sleep 3
shot 03-remote
grep "event=" "$work/server.log" || true
