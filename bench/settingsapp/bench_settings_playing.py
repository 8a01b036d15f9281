#!/usr/bin/python3
"""velloran-settings open while a song plays, beside cantorel.

Run through run_bench_settings_playing.sh (a private Xvfb 1920x1080 with
openbox and a private session bus). A test player (tests/support/fakeplayer.py,
as Spotify, so the default settings follow it) plays a 10-minute song with
synced lyrics from a stand-in LRCLIB. cantorel runs throughout; each phase
measures, after a settle, the processor time (% of one core) of
velloran-settings and of cantorel (with its helper), and the X server's:
  alone       cantorel without the settings window
  focused     the settings window open and focused
  unfocused   another window (xterm) focused, over the settings window
  minimised   the settings window minimised
Each run starts the settings window afresh; the table gives every run.

    run_bench_settings_playing.sh [--runs 3] [--seconds 20] [--settle 5]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, ".."))
from benchprocs import cpu_seconds, group_cpu  # noqa: E402
import benchprocs  # noqa: E402


def window_of(pid, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.2)
    return None


def measure(pids, seconds, xserver):
    start = {k: group_cpu(p) for k, p in pids.items()}
    x0 = cpu_seconds(xserver) if xserver else 0
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    out = {k: 100 * (group_cpu(p) - start[k]) / elapsed for k, p in pids.items()}
    out["X"] = 100 * (cpu_seconds(xserver) - x0) / elapsed if xserver else float("nan")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--settings-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for velloran-settings alone; may be "
                             "given again")
    parser.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"))
    args = parser.parse_args()
    for program in ("cantorel", "velloran-settings"):
        if not os.access(os.path.join(args.bin_dir, program), os.X_OK):
            sys.exit("no %s in %s: build it first" % (program, args.bin_dir))
    xserver = int(os.environ.get("XSERVER_PID", "0"))
    work = tempfile.mkdtemp(prefix="bench-settings-")
    children = []
    server = None
    try:
        dirs = {k: os.path.join(work, k) for k in ("config", "data", "cache")}
        for d in dirs.values():
            os.makedirs(d)
        lrc = "".join("[%02d:%02d.00]Line number %d of the song\n" % (s // 60, s % 60, s // 4 + 1)
                      for s in range(1, 600, 4))
        lrclib_url, server = benchprocs.serve_lrclib([{"id": 1, "trackName": "Long Song", "artistName": "Bench",
                                   "duration": 600, "instrumental": False,
                                   "syncedLyrics": lrc}])
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=dirs["config"],
                   XDG_DATA_HOME=dirs["data"], XDG_CACHE_HOME=dirs["cache"],
                   VELLORAN_LRCLIB_URL=lrclib_url,
                   QT_QPA_PLATFORM="xcb")
        cover = os.path.join(work, "cover.png")
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                        "color=c=0x6a2c70:s=600x600", "-frames:v", "1", cover], check=True)
        player = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "tests", "support", "fakeplayer.py"),
             "--name", "spotify", "--title", "Long Song", "--artist", "Bench", "--album",
             "Album", "--length", "600000000", "--art-file", cover],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        children.append(player)
        if not player.stdout.readline().startswith(b"READY"):
            sys.exit("the test player did not start")
        cantorel = subprocess.Popen([os.path.join(args.bin_dir, "cantorel")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        children.append(cantorel)
        time.sleep(10)
        rows = []
        for n in range(1, args.runs + 1):
            row = {"alone": measure({"cantorel": cantorel.pid}, args.seconds, xserver)}
            settings_env = dict(env)
            settings_env.update(kv.split("=", 1) for kv in args.settings_env)
            settings = subprocess.Popen([os.path.join(args.bin_dir, "velloran-settings")],
                                        env=settings_env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                win = window_of(settings.pid)
                if not win:
                    sys.exit("the settings window did not show")
                subprocess.run(["xdotool", "windowactivate", "--sync", win],
                               stderr=subprocess.DEVNULL)
                time.sleep(args.settle)
                pids = {"cantorel": cantorel.pid, "settings": settings.pid}
                row["focused"] = measure(pids, args.seconds, xserver)
                xterm = subprocess.Popen(["xterm", "-geometry", "200x60+0+0"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                term = window_of(xterm.pid)
                if term:
                    subprocess.run(["xdotool", "windowactivate", "--sync", term],
                                   stderr=subprocess.DEVNULL)
                time.sleep(args.settle)
                row["unfocused"] = measure(pids, args.seconds, xserver)
                xterm.terminate()
                xterm.wait(5)
                subprocess.run(["xdotool", "windowminimize", "--sync", win],
                               stderr=subprocess.DEVNULL)
                time.sleep(args.settle)
                row["minimised"] = measure(pids, args.seconds, xserver)
            finally:
                settings.send_signal(signal.SIGTERM)
                settings.wait(10)
            rows.append(row)
            for phase, r in row.items():
                print("run %d %-10s " % (n, phase) +
                      ", ".join("%s %.2f %%" % kv for kv in r.items()), flush=True)
        print()
        print("velloran-settings beside cantorel, a song with synced lyrics playing, "
              "%.0f s per phase; %% of one core" % args.seconds)
        print("%-4s %-34s %-20s %-20s %s" % ("run", "focused: settings / cantorel / X",
                                             "settings / cantorel", "unfocused: settings",
                                             "minimised: settings"))
        for n, row in enumerate(rows, 1):
            f = row["focused"]
            print("%-4d %6.2f %% %6.2f %% %6.2f %%       ratio %5.2f       %6.2f %%              "
                  "%6.2f %%" % (n, f["settings"], f["cantorel"], f["X"],
                                f["settings"] / f["cantorel"] if f["cantorel"] else float("nan"),
                                row["unfocused"]["settings"], row["minimised"]["settings"]))
            print("     cantorel alone %.2f %%" % row["alone"]["cantorel"])
    finally:
        if server:
            server.shutdown()
        for proc in reversed(children):
            try:
                os.killpg(proc.pid, signal.SIGTERM) if proc.pid != children[0].pid else proc.kill()
            except OSError:
                pass
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
