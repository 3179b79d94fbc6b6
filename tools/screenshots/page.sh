#!/usr/bin/env bash
# The picture of the published status page in the README:
#   tools/screenshots/page.sh BUILD_DIR [OUT.png]     (default docs/page.png)
# Runs everything an installation has, on loopback: the controller simulator with fixed
# readings, an FTP server standing in for the web server, `tarnhof --headless` with a
# year of seeded history and a photo, and an HTTP server on the FTP server's folder;
# once tarnhof has uploaded the page, its four pictures and the photo, headless
# Chromium takes a screenshot of the page as a visitor loads it.
set -euo pipefail
# The history every picture is drawn from (the demo's).
seeder=$(cd "$(dirname "$0")/../demo" && pwd)/seed_history.py
build=${1:?usage: tools/screenshots/page.sh BUILD_DIR [OUT.png]}
build=$(cd "$build" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${2:-$top/docs/page.png}
tarnhof=$build/src/app/tarnhof
sim=$build/tools/bm8036-sim/bm8036-sim
for exe in "$tarnhof" "$sim"; do
  [ -x "$exe" ] || { echo "page: $exe is missing; build first" >&2; exit 1; }
done
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] || { echo "page: no chromium on PATH (or set CHROMIUM)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ports" "$work/config" "$work/server/www" "$work/profile"

# Chromium's flags for this machine's closed network; its sandbox refuses root only.
browser() {
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --user-data-dir="$(mktemp -d -p "$work/profile")")
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  "$chromium" "${flags[@]}" "$@" >>"$work/chromium.log" 2>&1
}

# Waits up to 30 s for a line matching a pattern in a file; prints its first capture.
port_in() {
  local i
  for i in $(seq 300); do
    if grep -qE "$2" "$1" 2>/dev/null; then sed -nE "s/.*$2.*/\1/p" "$1" | head -1; return 0; fi
    sleep 0.1
  done
  echo "page: no '$2' in $1:" >&2; cat "$1" >&2; return 1
}

# The controller: the readings of a winter morning. The simulator ends when its input
# (this script's end of the pipe) closes.
mkfifo "$work/sim.in"
exec 3<>"$work/sim.in"
"$sim" --link "$work/ports/com5" --no-pace --set T1=21.4 --set T2=-6.5 --set T3=19.8 --set T5=57.0 \
  --set T8=4.5 --set A1=392 --set A2=757 --set O1=1 --set O3=1 --set P1=1 --set P3=1 \
  <"$work/sim.in" >"$work/sim.out" 2>&1 &
pids+=($!)
port_in "$work/sim.out" '^ready (.*)' >/dev/null

# The web server: its FTP side for tarnhof, its HTTP side for the browser.
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p 0 -w -d "$work/server" -u demo -P "$password" \
  >"$work/ftp.log" 2>&1 &
pids+=($!)
ftp_port=$(port_in "$work/ftp.log" 'starting .* server on 127\.0\.0\.1:([0-9]+)')
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$work/server" 0 >"$work/http.log" 2>&1 &
pids+=($!)
http_port=$(port_in "$work/http.log" 'Serving HTTP on 127\.0\.0\.1 port ([0-9]+)')

cat >"$work/tarnhof.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Дача у озера / Lake house" ports="ports" />
 <temperature T1="Гостиная" T2="Outside" T3="Спальня" T5="Boiler" T8="Погреб" />
 <output O1="Насос отопления" O2="Hot water" O3="Night heating" />
 <analog A1="Давление" A1min="0" A1max="6" A1suffix="bar" A2="Humidity" A2min="0" A2max="100" A2suffix="%" />
 <program P1="Day" P3="Ночной режим" P5="Frost guard" />
 <ftp host="127.0.0.1:$ftp_port" dir="www" user="demo" pw="$password" img="photo.jpg"
      fileinterval="600" plotinterval="3600" />
</tarnhof>
XML
/usr/bin/python3 "$seeder" "$work/tarnhof.log" --days 365

# The photo: what a camera beside the house would send, drawn by the browser itself.
cat >"$work/scene.html" <<'HTML'
<!DOCTYPE html><html><body style="margin:0;overflow:hidden">
<svg xmlns="http://www.w3.org/2000/svg" width="600" height="450" style="display:block">
 <defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#7fa7d6"/><stop offset="1" stop-color="#dfe9f3"/></linearGradient></defs>
 <rect width="600" height="450" fill="url(#sky)"/>
 <path d="M0 250 Q150 200 300 240 T600 230 V450 H0Z" fill="#55705a"/>
 <rect x="0" y="330" width="600" height="120" fill="#eef3f7"/>
 <ellipse cx="470" cy="350" rx="140" ry="18" fill="#9db8cf"/>
 <rect x="150" y="220" width="190" height="120" fill="#9b5c3c"/>
 <path d="M135 225 L245 150 L355 225Z" fill="#5b3a2e"/>
 <rect x="305" y="160" width="18" height="40" fill="#6d6d6d"/>
 <rect x="180" y="250" width="40" height="36" fill="#f3d27a"/>
 <rect x="270" y="250" width="40" height="36" fill="#f3d27a"/>
 <rect x="228" y="285" width="32" height="55" fill="#4a2c20"/>
 <text x="12" y="438" font-family="monospace" font-size="16" fill="#fff">CAM 1</text>
</svg></body></html>
HTML
browser --window-size=600,450 --screenshot="$work/photo.jpg" "file://$work/scene.html"

XDG_CONFIG_HOME=$work/config "$tarnhof" --headless --dir "$work" --cycle-ms 500 </dev/null 2>"$work/run.log" &
tarnhof_pid=$!
pids+=("$tarnhof_pid")
published() {
  local f
  for f in year.gif month.gif week.gif day.gif photo.jpg tmp.html; do
    [ -s "$work/$f" ] && cmp -s "$work/$f" "$work/server/www/$f" || return 1
  done
}
for _ in $(seq 240); do
  published && break
  kill -0 "$tarnhof_pid" 2>/dev/null || break
  sleep 0.25
done
published || { echo "page: tarnhof did not publish the page:" >&2; cat "$work/run.log" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
rm -f "$out"
browser --window-size=1500,1000 --hide-scrollbars --virtual-time-budget=5000 --screenshot="$out" \
  "http://127.0.0.1:$http_port/www/tmp.html"
[ -s "$out" ] || { echo "page: no screenshot:" >&2; cat "$work/chromium.log" >&2; exit 1; }
echo "page: $out"
