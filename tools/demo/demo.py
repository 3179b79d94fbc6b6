#!/usr/bin/python3
"""Tarnhof demonstration: everything a real installation has, on this machine.

    tools/demo/demo.py BUILD_DIR [--seconds N] [--headless]

Starts the controller simulator with readings that drift through the day and an output
that follows program 3, a loopback FTP server whose folder stands in for the web
server, a loopback HTTP server on that folder, and tarnhof in BUILD_DIR/demo with a
year of seeded history (so all four charts have data at once). With a display it opens
the window, without one it runs --headless. Ctrl-C (or --seconds) stops everything it
started.
"""
import argparse
import fcntl
import logging
import math
import os
import random
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

from seed_history import readings, seed_history

CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<tarnhof>
 <data title="Дача у озера / Lake house" ports="ports" />
 <temperature T1="Гостиная" T2="Outside" T3="Спальня" T5="Boiler" T8="Погреб" />
 <output O1="Насос отопления" O2="Hot water" O3="Night heating" />
 <analog A1="Давление" A1min="0" A1max="6" A1suffix="bar" A2="Humidity" A2min="0" A2max="100" A2suffix="%" />
 <program P1="Day" P3="Ночной режим" P5="Frost guard" />
 <ftp host="127.0.0.1:{port}" dir="www" user="demo" pw="{password}"
      fileinterval="20" plotinterval="3600" timeout="30" />
</tarnhof>
"""


def say(text):
    print("demo: " + text, flush=True)


class Simulator:
    """bm8036-sim as a child, driven through its command lines."""

    def __init__(self, binary, link):
        self.proc = subprocess.Popen([binary, "--link", link], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lock = threading.Lock()
        ready = self.proc.stdout.readline().strip()
        if not ready.startswith("ready "):
            raise RuntimeError("the simulator did not start: " + ready)
        self.device = ready[6:]

    def command(self, line):
        with self.lock:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            return self.proc.stdout.readline().strip()

    def stop(self):
        try:
            self.command("quit")
            self.proc.wait(3)
        except Exception:
            self.proc.kill()


def holder_of(folder):
    """The pid of a tarnhof still working in folder (it holds tarnhof.lock there), or None."""
    try:
        fd = os.open(os.path.join(folder, "tarnhof.lock"), os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return None
    except BlockingIOError:
        return os.read(fd, 32).decode("ascii", "replace").strip() or "?"
    except OSError:
        return None
    finally:
        os.close(fd)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=0, help="stop after this long (0: at Ctrl-C)")
    parser.add_argument("--headless", action="store_true", help="no window even with a display")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tarnhof = os.path.join(build, "src/app/tarnhof")
    sim_binary = os.path.join(build, "tools/bm8036-sim/bm8036-sim")
    for exe in (tarnhof, sim_binary):
        if not os.access(exe, os.X_OK):
            sys.exit("demo: %s is missing; build first" % exe)

    demo = os.path.join(build, "demo")
    # The folder of a demo that still runs is not pulled away under its tarnhof.
    holder = holder_of(demo)
    if holder:
        sys.exit("demo: another demo's tarnhof (pid %s) works in %s; stop that demo first (Ctrl-C in its terminal)"
                 % (holder, demo))
    shutil.rmtree(demo, ignore_errors=True)
    web = os.path.join(demo, "server")
    www = os.path.join(web, "www")
    for d in ("ports", "config"):
        os.makedirs(os.path.join(demo, d))
    os.makedirs(www)

    stopping = threading.Event()
    children = []

    def stop(*_):
        stopping.set()

    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)

    sim = Simulator(sim_binary, os.path.join(demo, "ports/com5"))
    say("controller simulator on " + sim.device)

    # The web server's FTP side: a random password for this run only.
    password = secrets.token_urlsafe(12)
    authorizer = DummyAuthorizer()
    authorizer.add_user("demo", password, web, perm="elradfmwMT")
    handler = type("DemoHandler", (FTPHandler,), {"authorizer": authorizer, "banner": "Tarnhof demo server"})
    config_logging(level=logging.WARNING)
    ftp = FTPServer(("127.0.0.1", 0), handler)
    ftp_port = ftp.socket.getsockname()[1]
    threading.Thread(target=ftp.serve_forever, kwargs={"timeout": 0.5, "handle_exit": False}, daemon=True).start()

    class Quiet(SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass

    http = ThreadingHTTPServer(("127.0.0.1", free_port()), partial(Quiet, directory=web))
    http_port = http.server_address[1]
    threading.Thread(target=http.serve_forever, daemon=True).start()

    with open(os.path.join(demo, "tarnhof.xml"), "w", encoding="utf-8") as f:
        f.write(CONFIG.format(port=ftp_port, password=password))
    seed_history(os.path.join(demo, "tarnhof.log"), 365 * 24)

    windowed = not args.headless and bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(demo, "config"))
    cmd = [tarnhof, "--dir", demo] + ([] if windowed else ["--headless"])
    log = open(os.path.join(demo, "tarnhof.err"), "w")
    program = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    children.append(program)

    command_file = os.path.join(www, "tmp.txt")
    print(flush=True)
    say("tarnhof runs %s in %s" % ("with its window" if windowed else "without a window", demo))
    say("published page:   http://127.0.0.1:%d/www/tmp.html  (appears within a minute)" % http_port)
    say("the web server:   %s  (what tarnhof uploaded, with hourly archive copies)" % www)
    say("pictures, page:   %s/{day,week,month,year}.gif, %s/tmp.html" % (demo, demo))
    say("history:          %s/tarnhof.log (a year seeded, a line an hour added)" % demo)
    say("program's log:    %s/tarnhof.err" % demo)
    say("switch program 3 on from the 'server' (the simulator's output O3 follows it):")
    print("    printf 'P3=\"1\"' > %s" % command_file, flush=True)
    say("Ctrl-C stops everything.")
    print(flush=True)

    # The scenario: readings drift, O3 follows program 3 as the controller's logic would.
    started = time.time()
    last_p3 = None
    try:
        while not stopping.is_set():
            if program.poll() is not None:
                say("tarnhof ended by itself (exit code %d); see %s/tarnhof.err" % (program.returncode, demo))
                break
            r = readings(time.time())
            for name, value in r.items():
                if name[0] == "T":
                    sim.command("set %s=%.2f" % (name, value + random.uniform(-0.05, 0.05)))
            sim.command("set A1=%d" % int(r["A1"] / 6 * 1023))
            sim.command("set A2=%d" % int(r["A2"] / 100 * 1023))
            p3 = sim.command("get P3")
            if p3 != last_p3:
                sim.command("set O3=%s" % ("1" if p3 == "1" else "0"))
                if last_p3 is not None:
                    say("the controller switched program 3 %s, and output O3 with it" % ("on" if p3 == "1" else "off"))
                last_p3 = p3
            if args.seconds and time.time() - started > args.seconds:
                break
            stopping.wait(5)
    finally:
        say("stopping")
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(20)
            except subprocess.TimeoutExpired:
                program.kill()
        sim.stop()
        ftp.close_all()
        http.shutdown()
        log.close()
        say("everything stopped; the demo folder stays: %s" % demo)
    return 0


if __name__ == "__main__":
    sys.exit(main())
