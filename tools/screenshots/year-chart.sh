#!/usr/bin/env bash
# The year chart of the README:
#   tools/screenshots/year-chart.sh BUILD_DIR [OUT.png]     (default docs/year-chart.png)
# Seeds a year of hourly history for the demo house (kitchen, outside, boiler and the
# pressure of the demo, with the seasons, and four days in October when the program was
# not running), runs `tarnhof --headless` on it until the cycle has drawn year.gif, and
# converts that picture to PNG. No controller is needed: the pictures come from the
# history.
set -euo pipefail
build=${1:?usage: tools/screenshots/year-chart.sh BUILD_DIR [OUT.png]}
build=$(cd "$build" && pwd)
out=${2:-$(cd "$(dirname "$0")/../.." && pwd)/docs/year-chart.png}
tarnhof=$build/src/app/tarnhof
convert=$build/tools/gif-to-png/gif-to-png
for exe in "$tarnhof" "$convert"; do
  [ -x "$exe" ] || { echo "year-chart: $exe is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ports" "$work/config"
cat >"$work/tarnhof.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Tarnhof demo house" ports="ports" />
 <temperature T1="Kitchen" T2="Outside" T5="Boiler" />
 <analog A1="Pressure" A1min="0" A1max="6" A1suffix="bar" />
 <ftp fileinterval="600" plotinterval="3600" />
</tarnhof>
XML
/usr/bin/python3 - "$work/tarnhof.log" <<'PY'
import math, sys, time
now = int(time.time()) // 3600 * 3600
with open(sys.argv[1], "wb") as f:
    for h in range(365 * 24, 0, -1):
        t = time.localtime(now - h * 3600)
        if t.tm_mon == 10 and 10 <= t.tm_mday < 14:
            continue  # the program was not running
        day = 2 * math.pi * (t.tm_hour - 15) / 24
        season = math.cos(2 * math.pi * (t.tm_yday - 200) / 365)
        kitchen = 21.0 - 0.6 * season + 0.8 * math.cos(day)
        outside = 7.0 + 11.0 * season + 4.0 * math.cos(day) + 3.0 * math.sin(h / 61.0)
        boiler = 50.0 - 8.0 * season + 6.0 * math.sin(h / 5.0)
        pressure = 2.4 + 0.2 * math.sin(h / 7.0)
        f.write(('<list t="%s" T1="%.1f" T2="%.1f" T5="%.1f" A1="%.1f" O1="1" P1="1" />\r\n' % (
            time.strftime("%Y-%m-%d_%H:%M", t), kitchen, outside, boiler, pressure)).encode("ascii"))
PY

XDG_CONFIG_HOME=$work/config "$tarnhof" --headless --dir "$work" --cycle-ms 500 </dev/null 2>"$work/run.log" &
pid=$!
for _ in $(seq 120); do
  [ -s "$work/year.gif" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
[ -s "$work/year.gif" ] || { echo "year-chart: no year.gif was drawn:" >&2; cat "$work/run.log" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
"$convert" "$work/year.gif" "$out"
echo "year chart: $out"
