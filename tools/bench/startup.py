#!/usr/bin/env python3
"""Devared's start from exec to the first paint of its invoice window, beside an empty Qt window.

Runs both programs in turn, each run in a fresh process on the same display, at 0, 5,000, 50,000
and 500,000 vouchers, and prints the medians, the ratio to the empty window and the growth from
the smallest database to the largest. Usage (from the source folder, after the build):

    tools/bench/startup.py [--build build] [--runs 9] [--vouchers 0,5000,50000,500000] [--offscreen]

Without --offscreen it starts its own Xvfb server. The databases are made once, in
<build>/tools/bench/data (devared_bench_data, a few minutes for 500,000 vouchers); each count
starts on a copy in a throw-away user.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def first_paint_ms(cmd, env, timeout=60):
    start = time.monotonic_ns()
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout).stdout
    for line in out.splitlines():
        if line.startswith("first-paint "):
            return (int(line.split()[1]) - start) / 1e6
    raise RuntimeError(f"{cmd[0]} ended without a first paint:\n{out}")


def user_env(base, home, hook, widget):
    env = dict(base)
    for var, sub in (("HOME", ""), ("XDG_DATA_HOME", "/.local/share"), ("XDG_CONFIG_HOME", "/.config"),
                     ("XDG_STATE_HOME", "/.local/state"), ("TAVLUND_MACHINE_ROOT", "/machine")):
        env[var] = home + sub
    env["LD_PRELOAD"] = hook
    env["TAVLUND_FIRST_PAINT"] = widget
    return env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--vouchers", default="0,5000,50000,500000")
    ap.add_argument("--offscreen", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "tools", "bench")
    counts = [int(c) for c in args.vouchers.split(",")]
    data = os.path.join(bench, "data")
    subprocess.run([os.path.join(bench, "devared_bench_data")] + [str(c) for c in counts], check=True,
                   stdout=subprocess.DEVNULL)

    base = dict(os.environ)
    xvfb = None
    if args.offscreen:
        base["QT_QPA_PLATFORM"] = "offscreen"
    else:
        display = next(d for d in range(90, 200)
                       if not os.path.exists(f"/tmp/.X11-unix/X{d}") and not os.path.exists(f"/tmp/.X{d}-lock"))
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}") or xvfb.poll() is not None:
                break
            time.sleep(0.05)
        if xvfb.poll() is not None:
            raise RuntimeError(f"Xvfb could not start on :{display}")
        base["DISPLAY"] = f":{display}"
        base.pop("WAYLAND_DISPLAY", None)
        base.pop("QT_QPA_PLATFORM", None)
    hook = os.path.join(bench, "first_paint_hook.so")
    devared = os.path.join(build, "bin", "devared")
    empty = os.path.join(bench, "bench_empty_window")
    results = {}
    try:
        with tempfile.TemporaryDirectory() as tmp:
            for count in counts:
                home = os.path.join(tmp, f"user-{count}")
                folder = os.path.join(home, ".local/share/Grenvik_Tavlund_AS/Tavlund Devared")
                os.makedirs(folder)
                shutil.copy(os.path.join(data, f"Data2000-{count}.mdb"), os.path.join(folder, "Data2000.mdb"))
                shutil.copy(os.path.join(build, "bin", "Devared.INI"), folder)
                env_devared = user_env(base, home, hook, "frmFaktura")
                env_empty = user_env(base, home, hook, "emptyWindow")
                # The first start brings the database up to date and imports the postal codes.
                first_paint_ms([devared], env_devared)
                d, e = [], []
                for _ in range(args.runs):
                    e.append(first_paint_ms([empty], env_empty))
                    d.append(first_paint_ms([devared], env_devared))
                results[count] = (statistics.median(d), statistics.median(e))
                md, me = results[count]
                print(f"{count:>7} vouchers: devared {md:7.1f} ms, empty window {me:6.1f} ms, "
                      f"ratio {md / me:5.2f}", flush=True)
    finally:
        if xvfb:
            xvfb.terminate()
    lo, hi = results[counts[0]], results[counts[-1]]
    growth = (hi[0] / hi[1]) / (lo[0] / lo[1]) - 1
    print(f"growth of the ratio from {counts[0]} to {counts[-1]} vouchers: {growth * 100:+.1f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
