#!/usr/bin/env bash
# Demonstration of the running program without a window:
#   tools/demo.sh BUILD_DIR [SECONDS]
# Starts the controller simulator with a few readings, prepares a demo folder
# (BUILD_DIR/demo) with tarnhof.xml and two weeks of seeded hourly history, runs
# `tarnhof --headless` there for SECONDS (default 60; Ctrl-C ends it earlier), and says
# where the status page and the history are. No FTP server is used.
set -euo pipefail

build=${1:?usage: tools/demo.sh BUILD_DIR [SECONDS]}
seconds=${2:-${DEMO_SECONDS:-60}}
build=$(cd "$build" && pwd)
tarnhof=$build/src/app/tarnhof
sim=$build/tools/bm8036-sim/bm8036-sim
for exe in "$tarnhof" "$sim"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing; build first" >&2; exit 1; }
done

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/ports" "$demo/config"

# The simulator keeps running while its standard input is open: a fifo held by fd 3.
mkfifo "$demo/sim.in"
"$sim" --link "$demo/ports/com5" \
  --set T1=21.5 --set T2=-3.5 --set T5=54.0 --set O1=1 --set O3=1 \
  --set A1=412 --set P1=1 --set P3=0 \
  --set "S1=Tarnhof demo" --set "S2=BM8036 sim" \
  <"$demo/sim.in" >"$demo/sim.out" 2>"$demo/sim.err" &
sim_pid=$!
exec 3>"$demo/sim.in"

tarnhof_pid=""
timer_pid=""
cleanup() {
  [ -n "$timer_pid" ] && kill "$timer_pid" 2>/dev/null || true
  [ -n "$tarnhof_pid" ] && kill -TERM "$tarnhof_pid" 2>/dev/null || true
  echo quit >&3 2>/dev/null || true
  exec 3>&- || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$demo/sim.in"
}
trap cleanup EXIT

for _ in $(seq 100); do
  grep -q '^ready ' "$demo/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the simulator did not start:" >&2; cat "$demo/sim.err" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready ' "$demo/sim.out" || { echo "demo: the simulator is not ready" >&2; exit 1; }
echo "simulator: $(head -n1 "$demo/sim.out")"

cat >"$demo/tarnhof.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Tarnhof demo house" ports="ports" />
 <temperature T1="Kitchen" T2="Outside" T5="Boiler" />
 <output O1="Heating pump" O3="Hot water" />
 <analog A1="Pressure" A1min="0" A1max="6" A1suffix="bar" />
 <program P1="Day" P3="Night setback" />
 <ftp fileinterval="20" plotinterval="30" />
</tarnhof>
EOF

# Two weeks of hourly history up to now, as the program writes it (CR LF lines).
/usr/bin/python3 - "$demo/tarnhof.log" <<'EOF'
import math, sys, time
now = int(time.time()) // 3600 * 3600
with open(sys.argv[1], "wb") as f:
    for h in range(14 * 24, 0, -1):
        t = time.localtime(now - h * 3600)
        day = 2 * math.pi * (t.tm_hour - 15) / 24
        kitchen = 21.0 + 0.8 * math.cos(day)
        outside = -4.0 + 5.0 * math.cos(day)
        boiler = 50.0 + 6.0 * math.sin(h / 5.0)
        line = '<list t="%s" T1="%.1f" T2="%.1f" T5="%.1f" A1="%.1f" O1="1"%s P1="1" />\r\n' % (
            time.strftime("%Y-%m-%d_%H:%M", t), kitchen, outside, boiler,
            2.4 + 0.2 * math.sin(h / 7.0), ' O3="1"' if t.tm_hour in (6, 7, 18, 19) else "")
        f.write(line.encode("ascii"))
EOF
echo "demo folder: $demo ($(wc -l <"$demo/tarnhof.log") history lines seeded)"
echo "running tarnhof --headless for $seconds s (Ctrl-C ends it earlier) ..."

# The settings of this run stay inside the demo folder.
XDG_CONFIG_HOME=$demo/config "$tarnhof" --headless --dir "$demo" </dev/null &
tarnhof_pid=$!
(sleep "$seconds" && kill -TERM "$tarnhof_pid" 2>/dev/null) &
timer_pid=$!
status=0
wait "$tarnhof_pid" || status=$?
tarnhof_pid=""
kill "$timer_pid" 2>/dev/null || true
timer_pid=""

echo
echo "tarnhof ended (exit code $status)."
echo "status page: $demo/tmp.html"
echo "history:     $demo/tarnhof.log ($(wc -l <"$demo/tarnhof.log") lines; the newest:)"
tail -n 3 "$demo/tarnhof.log"
exit "$status"
