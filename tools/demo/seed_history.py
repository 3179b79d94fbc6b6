#!/usr/bin/python3
"""A seeded history in the program's own line form, for the demo and the README's pictures.

    tools/demo/seed_history.py FILE [--days N] [--outage]

One line an hour up to the current hour: temperatures T1 T2 T3 T5 T8 and analog inputs
A1 A2 that follow the time of day, the season and some weather, O1 on, and O3 with P3
at night. --outage leaves out 10 to 13 October, as if the program had not been running.
"""
import argparse
import math
import random
import time


def readings(t):
    """The scenario at time t (seconds since the epoch)."""
    lt = time.localtime(t)
    hour = lt.tm_hour + lt.tm_min / 60.0
    day = 2 * math.pi * (hour - 15) / 24          # warmest at three in the afternoon
    season = 2 * math.pi * (lt.tm_yday - 200) / 365  # warmest in July
    weather = 3 * math.sin(t / 86400.0 / 3.1) + 2 * math.sin(t / 86400.0 / 7.3)
    return {
        "T1": 21.0 + 0.8 * math.cos(day),
        "T2": 6 + 11 * math.cos(season) + 5 * math.cos(day) + weather,
        "T3": 19.0 + 0.6 * math.cos(day - 0.5),
        "T5": 55.0 + 8 * math.sin(t / 5400.0),
        "T8": 7.0 + 2 * math.cos(season),
        "A1": 2.3 + 0.2 * math.sin(t / 7200.0),
        "A2": 55 + 15 * math.cos(day + 1),
    }


def seed_history(path, hours, outage=False):
    now = int(time.time()) // 3600 * 3600
    rng = random.Random(8036)
    with open(path, "wb") as f:
        for h in range(hours, 0, -1):
            t = now - h * 3600
            lt = time.localtime(t)
            if outage and lt.tm_mon == 10 and 10 <= lt.tm_mday < 14:
                continue
            r = readings(t)
            temperatures = " ".join('%s="%.1f"' % (k, v + rng.uniform(-0.15, 0.15)) for k, v in r.items() if k[0] == "T")
            night = lt.tm_hour >= 22 or lt.tm_hour < 6
            f.write(('<list t="%s" %s A1="%.1f" A2="%.1f" O1="1"%s P1="1" />\r\n' % (
                time.strftime("%Y-%m-%d_%H:%M", lt), temperatures, r["A1"], r["A2"],
                ' O3="1" P3="1"' if night else "")).encode("ascii"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--days", type=int, default=365)
    parser.add_argument("--outage", action="store_true")
    args = parser.parse_args()
    seed_history(args.file, args.days * 24, args.outage)
