#!/usr/bin/env bash
# The Debian package as a person installs it:
#   tools/package-check.sh build/tarnhof_VERSION_ARCH.deb
# Installs the package with apt, checks its files, its user and its unit, runs
# `tarnhof --help` and a short `tarnhof --headless` against the installed simulator,
# as the service's user in a folder of its own, reinstalls it (the upgrade path),
# then removes it again. The user tarnhof and /var/lib/tarnhof, which the package
# keeps on removal, are deleted too when this check made them.
# Needs root and apt (a Debian 12 machine); `./run package-check` builds the package
# and runs this; CI runs it on every submission.
set -euo pipefail

deb=${1:?usage: tools/package-check.sh PACKAGE.deb}
[ -f "$deb" ] || { echo "package-check: $deb does not exist; run ./run package first" >&2; exit 1; }
deb=$(realpath "$deb")
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: installs a package system-wide and needs root (sudo ./run package-check)" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tarnhof 2>/dev/null | grep -q 'ok installed'; then
  if [ -z "${CI:-}" ]; then
    echo "package-check: tarnhof is installed on this machine; the check would remove it." >&2
    echo "package-check: remove it first (apt-get remove tarnhof), or run the check elsewhere." >&2
    exit 1
  fi
  # CI's machine is CI's own: one left from an earlier run goes.
  echo "package-check: removing the tarnhof installed before this run"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq remove tarnhof >/dev/null
fi

started=$SECONDS
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok    $*"; }
fail() { failed=$((failed + 1)); echo "FAIL  $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

had_user=no
getent passwd tarnhof >/dev/null && had_user=yes
had_folder=no
[ -e /var/lib/tarnhof ] && had_folder=yes

work=$(mktemp -d /tmp/tarnhof-package-check.XXXXXX)
sim_pid=""
tarnhof_pid=""
installed=no
cleanup() {
  if [ -n "$tarnhof_pid" ]; then kill -KILL "$tarnhof_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then
    echo quit >&3 2>/dev/null || true
    exec 3>&- || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ "$installed" = yes ]; then
    apt_get remove tarnhof >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# apt waits for another apt or dpkg to finish rather than failing at once.
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
apt_install() { apt_get install --no-install-recommends "$@" "$deb" >"$work/apt.out" 2>&1; }

echo "== installing $(basename "$deb")"
# A dependency not yet on the machine needs the package lists.
if apt_install || { apt_get update && apt_install; }; then
  installed=yes
  pass "apt-get install ./$(basename "$deb")"
else
  cat "$work/apt.out"
  fail "apt-get install ./$(basename "$deb")"
  echo "package-check: $passed passed, $failed failed"
  exit 1
fi

for f in /usr/bin/tarnhof /usr/bin/bm8036-sim /lib/systemd/system/tarnhof.service \
  /usr/share/man/man1/tarnhof.1.gz /usr/share/doc/tarnhof/examples/tarnhof.xml \
  /usr/share/doc/tarnhof/copyright /usr/share/doc/tarnhof/README.md; do
  check "installed: $f" test -s "$f"
done
# The installed README's relative links (its pictures, the development page) hold.
doc=/usr/share/doc/tarnhof
for link in $(grep -oE '\]\([^):#]+\)' "$doc/README.md" | sed 's/^](//; s/)$//' | sort -u); do
  check "the README's link $link is installed" test -s "$doc/$link"
done
if command -v man >/dev/null; then
  check "man tarnhof finds the page" sh -c 'man -w tarnhof | grep -q "/usr/share/man/man1/tarnhof.1.gz"'
fi
check "tarnhof --help" sh -c '/usr/bin/tarnhof --help | grep -q "^Usage: tarnhof "'
check "user tarnhof, member of dialout" sh -c 'id -nG tarnhof | tr " " "\n" | grep -qx dialout'
check "/var/lib/tarnhof belongs to tarnhof" sh -c '[ "$(stat -c %U /var/lib/tarnhof)" = tarnhof ]'
if command -v systemd-analyze >/dev/null; then
  check "systemd-analyze verify tarnhof.service" systemd-analyze verify /lib/systemd/system/tarnhof.service
fi
if [ -d /run/systemd/system ]; then
  check "the service is not enabled by the install" sh -c '! systemctl is-enabled --quiet tarnhof.service'
fi

echo "== a short headless run against the installed simulator, as the user tarnhof"
chown tarnhof:tarnhof "$work"
# setpriv and env execute the program in their place, so $! is the program's pid (a
# shell function or runuser would stay in between and not pass SIGTERM on).
as_tarnhof=(setpriv --reuid=tarnhof --regid=tarnhof --init-groups --reset-env --
            env XDG_CONFIG_HOME="$work/config")
# The simulator runs while its standard input is open: a fifo held by fd 3.
mkfifo "$work/sim.in"
"${as_tarnhof[@]}" /usr/bin/bm8036-sim --link "$work/controller" --set T1=21.5 --set T2=-3.5 --set O1=1 \
  <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec 3>"$work/sim.in"
for _ in $(seq 100); do
  grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -q "^ready $work/controller\$" "$work/sim.out"; then
  pass "bm8036-sim --link: $(head -n1 "$work/sim.out")"
else
  cat "$work/sim.err"
  fail "bm8036-sim --link did not get ready"
fi

cat >"$work/tarnhof.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<tarnhof>
 <data title="Package check" port="$work/controller"/>
 <temperature T1="Kitchen" T2="Outside"/>
 <output O1="Pump"/>
 <ftp fileinterval="10" plotinterval="60"/>
</tarnhof>
EOF
chown tarnhof:tarnhof "$work/tarnhof.xml"
"${as_tarnhof[@]}" /usr/bin/tarnhof --headless --dir "$work" --cycle-ms 300 </dev/null 2>"$work/tarnhof.err" &
tarnhof_pid=$!
for _ in $(seq 200); do
  [ -s "$work/tmp.html" ] && grep -q '<list ' "$work/tarnhof.log" 2>/dev/null && break
  kill -0 "$tarnhof_pid" 2>/dev/null || break
  sleep 0.1
done
check "the page tmp.html names the house and shows a reading" \
  sh -c "grep -q 'Package check' '$work/tmp.html' && grep -q '21.5' '$work/tmp.html'"
check "the history tarnhof.log has a line" grep -q '<list t=.* T1="21.5"' "$work/tarnhof.log"
kill -TERM "$tarnhof_pid" 2>/dev/null || true
status=0
for _ in $(seq 300); do
  kill -0 "$tarnhof_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$tarnhof_pid" 2>/dev/null; then
  fail "tarnhof still running 30 s after SIGTERM"
else
  wait "$tarnhof_pid" || status=$?
  tarnhof_pid=""
  check "SIGTERM ends it in order with exit code 0 (got $status)" \
    sh -c "[ $status -eq 0 ] && grep -q 'SIGTERM received' '$work/tarnhof.err' && grep -q 'tarnhof ended' '$work/tarnhof.err'"
fi
if [ "$failed" -gt 0 ]; then
  echo "-- tarnhof's messages:"
  cat "$work/tarnhof.err"
fi
echo quit >&3
exec 3>&-
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

echo "== reinstalling (the upgrade path), then removing"
touch /var/lib/tarnhof/.package-check-marker
reinstall() {
  apt_install --reinstall || { cat "$work/apt.out"; return 1; }
  [ -e /var/lib/tarnhof/.package-check-marker ]
}
check "apt-get install --reinstall keeps the service's folder" reinstall
rm -f /var/lib/tarnhof/.package-check-marker
if apt_get remove tarnhof >"$work/apt.out" 2>&1; then
  installed=no
  pass "apt-get remove tarnhof"
else
  cat "$work/apt.out"
  fail "apt-get remove tarnhof"
fi
check "the programs and the unit are gone" \
  sh -c '[ ! -e /usr/bin/tarnhof ] && [ ! -e /usr/bin/bm8036-sim ] && [ ! -e /lib/systemd/system/tarnhof.service ]'
check "the service's folder stays after removal" test -d /var/lib/tarnhof

# Leave the machine as it was: what the package keeps, this check made.
apt_get purge tarnhof >/dev/null 2>&1 || true
if [ "$had_folder" = no ]; then rm -rf /var/lib/tarnhof; fi
if [ "$had_user" = no ] && getent passwd tarnhof >/dev/null; then
  deluser --quiet --system tarnhof >/dev/null 2>&1 || userdel tarnhof || true
  getent group tarnhof >/dev/null && { delgroup --quiet --system tarnhof >/dev/null 2>&1 || groupdel tarnhof || true; }
fi

echo "package-check took $((SECONDS - started)) s"
echo "package-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
