#!/usr/bin/env bash
# Screenshots for the README, taken under Xvfb (Debian's xvfb package):
#   tools/screenshots/window.sh BUILD_DIR [OUT.png [LANGUAGE]]  (default docs/window.png, en)
# window: the main window with real readings from the controller simulator and a
# chart drawn from two weeks of seeded history. The simulator and tarnhof run on a
# temporary folder; the first control cycle (two seconds after start) polls the
# simulator and draws the four pictures; the screen is grabbed a moment later. With
# LANGUAGE ru the window speaks Russian and the house's names are Russian too
# (docs/window-ru.png).
set -euo pipefail
# The history every picture is drawn from (the demo's).
seeder=$(cd "$(dirname "$0")/../demo" && pwd)/seed_history.py
build=${1:?usage: tools/screenshots/window.sh BUILD_DIR [OUT.png]}
build=$(cd "$build" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${2:-$top/docs/window.png}
language=${3:-en}
tarnhof=$build/src/app/tarnhof
sim=$build/tools/bm8036-sim/bm8036-sim
grab=$build/tools/screen-grab/screen-grab
for exe in "$tarnhof" "$sim" "$grab"; do
  [ -x "$exe" ] || { echo "screenshots: $exe is missing; build first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && { echo quit >&3 2>/dev/null || true; exec 3>&- || true; wait "$sim_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ports" "$work/config"

mkfifo "$work/sim.in"
"$sim" --link "$work/ports/com5" \
  --set T1=21.5 --set T2=-3.5 --set T5=54.0 --set O1=1 --set O3=1 \
  --set A1=412 --set P1=1 --set P3=0 \
  --set "S1=Tarnhof demo" --set "S2=BM8036 sim" \
  <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec 3>"$work/sim.in"
for _ in $(seq 100); do
  grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
grep -q '^ready ' "$work/sim.out" || { echo "screenshots: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

if [ "$language" = ru ]; then
  cat >"$work/tarnhof.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Дача у озера" ports="ports" language="ru" />
 <temperature T1="Кухня" T2="Улица" T5="Котёл" />
 <output O1="Насос отопления" O3="Горячая вода" />
 <analog A1="Давление" A1min="0" A1max="6" A1suffix="бар" />
 <program P1="День" P3="Ночной режим" />
 <ftp fileinterval="600" plotinterval="3600" />
</tarnhof>
XML
else
  cat >"$work/tarnhof.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Tarnhof demo house" ports="ports" language="en" />
 <temperature T1="Kitchen" T2="Outside" T5="Boiler" />
 <output O1="Heating pump" O3="Hot water" />
 <analog A1="Pressure" A1min="0" A1max="6" A1suffix="bar" />
 <program P1="Day" P3="Night setback" />
 <ftp fileinterval="600" plotinterval="3600" />
</tarnhof>
XML
fi
/usr/bin/python3 "$seeder" "$work/tarnhof.log" --days 14

mkdir -p "$(dirname "$out")"
export TARNHOF=$tarnhof GRAB=$grab WORK=$work OUT=$out
xvfb-run -a -s "-screen 0 1400x1000x24 -br" bash -c '
  XDG_CONFIG_HOME=$WORK/config "$TARNHOF" --dir "$WORK" --cycle-ms 2000 </dev/null 2>"$WORK/run.log" &
  pid=$!
  for _ in $(seq 120); do
    [ -s "$WORK/day.gif" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  sleep 1.5
  status=0
  "$GRAB" "$OUT" || status=1
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  [ -s "$WORK/day.gif" ] || { echo "screenshots: no chart was drawn:" >&2; cat "$WORK/run.log" >&2; exit 1; }
  exit $status'
echo "window: $out"
