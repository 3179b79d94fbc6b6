#!/usr/bin/env bash
# The year chart of the README:
#   tools/screenshots/year-chart.sh BUILD_DIR [OUT.png]     (default docs/year-chart.png)
# Seeds a year of hourly history for the demo house (kitchen, outside, boiler and the
# pressure of the demo, with the seasons, and four days in October when the program was
# not running), runs `tarnhof --headless` on it until the cycle has drawn year.gif, and
# converts that picture to PNG. No controller is needed: the pictures come from the
# history.
set -euo pipefail
# The history every picture is drawn from (the demo's).
seeder=$(cd "$(dirname "$0")/../demo" && pwd)/seed_history.py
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
/usr/bin/python3 "$seeder" "$work/tarnhof.log" --days 365 --outage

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
