#!/usr/bin/python3
"""cantorel beside Debian's osdlyrics, one after the other on one X display.

Run through run_bench_beside_osdlyrics.sh, which starts the private Xvfb
(1920x1080) with openbox and passes the X server's PID in XSERVER_PID.

For each program, on a session bus of its own (the normal session
configuration, so osdlyrics can start its daemons), mpv with mpv-mpris plays
the same generated 3-minute song (a quiet tone, tagged "Bench Song" by
"Bench", with a cover beside it) into the null audio output, and the same
synced lyrics reach the program:
  - osdlyrics, offline, finds them as a local file, ~/.lyrics/Bench-Bench Song.lrc
    in a private home (its default file pattern "%p-%t");
  - cantorel, in a private home, gets them from a stand-in LRCLIB (a local
    HTTP server answering every search with that upload); no .lrc lies beside
    the song, so it cannot read them from there.
Both start with default settings, but for cantorel's "Spotify only" (on out of
the box), switched off so that it follows mpv. After the warm-up the program's processor
time (the program, its children and whatever its bus started for it), its PSS
and the X server's processor time are read over the measured seconds, in %
of one core. Each run measures both; the table gives each run and the ratio
cantorel / osdlyrics.

    run_bench_beside_osdlyrics.sh [--runs 3] [--seconds 60] [--warmup 10]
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
sys.path.insert(0, os.path.join(HERE, ".."))
from benchprocs import cpu_seconds, descendants, pss_mb  # noqa: E402
import benchprocs  # noqa: E402
SONG_SECONDS = 180
TITLE, ARTIST, ALBUM = "Bench Song", "Bench", "Bench Album"

# A line every 4 to 6 seconds, of varied length, over the whole song.
WORDS = ("the light across the water falls and every window holds a little of "
         "the evening we said we would remember when the morning comes around "
         "again").split()


def lrc_text():
    lines, t, i = [], 2.0, 0
    while t < SONG_SECONDS - 3:
        n = 4 + (i * 3) % 6
        start = (i * 5) % (len(WORDS) - n)
        text = " ".join(WORDS[start:start + n]).capitalize()
        lines.append("[%02d:%05.2f]%s" % (int(t) // 60, t % 60, text))
        t += 4 + (i % 3)
        i += 1
    return "\n".join(lines) + "\n"


def name(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return "?"
    for a in argv:
        base = os.path.basename(a)
        if base not in ("python3", "sh") and not base.startswith("python3."):
            return base
    return os.path.basename(argv[0]) if argv else "?"


class Session:
    """A private bus and mpv playing the song on it, for one program."""

    def __init__(self, work, tag, track, env):
        self.children = []
        read_fd, write_fd = os.pipe()
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog",
             "--address=unix:path=%s/bus-%s" % (work, tag), "--print-address=%d" % write_fd],
            pass_fds=(write_fd,), stderr=subprocess.DEVNULL, start_new_session=True, env=env)
        self.children.append(self.bus)
        os.close(write_fd)
        self.address = os.fdopen(read_fd).readline().strip()
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.mpv = subprocess.Popen(
            ["mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null",
             "--vo=null", "--no-audio-display", "--really-quiet", track],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.children.append(self.mpv)

    def add(self, proc):
        self.children.append(proc)

    def close(self):
        # Services the bus started, and anything the program left, are
        # ended too, found before their parents go.
        left = descendants({p.pid for p in self.children}, sessions={self.bus.pid})
        for proc in reversed(self.children):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(2)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def measure(label, session, program, warmup, seconds, xserver):
    time.sleep(warmup)
    if program.poll() is not None:
        sys.exit("%s ended during the warm-up (status %s)" % (label, program.returncode))
    roots = {program.pid, session.bus.pid}
    exclude = {session.mpv.pid}
    start_cpu = {}

    def sample():
        for pid in descendants(roots, exclude, {session.bus.pid}) - {session.bus.pid}:
            if pid not in start_cpu:
                # A process that appeared during the measurement counts whole.
                start_cpu[pid] = 0.0 if started else cpu_seconds(pid)

    started = False
    sample()
    started = True
    x0 = cpu_seconds(xserver) if xserver else 0
    t0 = time.monotonic()
    # Sample the tree now and then so short-lived children are seen.
    while time.monotonic() - t0 < seconds:
        time.sleep(min(1.0, seconds - (time.monotonic() - t0)) if seconds > 0 else 0)
        sample()
    elapsed = time.monotonic() - t0
    x1 = cpu_seconds(xserver) if xserver else 0
    if program.poll() is not None:
        sys.exit("%s ended during the measurement" % label)
    per = {}
    pss = 0.0
    for pid, c0 in start_cpu.items():
        used = max(0.0, cpu_seconds(pid) - c0)
        per[name(pid)] = per.get(name(pid), 0) + used
        pss += pss_mb(pid)
    total = 100 * sum(per.values()) / elapsed
    return {
        "cpu": total,
        "pss": pss,
        "x": 100 * (x1 - x0) / elapsed if xserver else float("nan"),
        "parts": {k: 100 * v / elapsed for k, v in sorted(per.items())},
        "elapsed": elapsed,
    }


def run_osdlyrics(work, track, lrc, args, xserver, n):
    home = os.path.join(work, "osdlyrics-home-%d" % n)
    os.makedirs(os.path.join(home, ".lyrics"))
    with open(os.path.join(home, ".lyrics", "%s-%s.lrc" % (ARTIST, TITLE)), "w") as f:
        f.write(lrc)
    # The daemons the bus starts get the bus's environment: the private home
    # is set there too.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    # Offline: no proxy can reach anything, and the lyrics are found
    # locally before any source is asked.
    env.update(http_proxy="http://127.0.0.1:9", https_proxy="http://127.0.0.1:9", no_proxy="")
    session = Session(work, "osd%d" % n, track, env)
    try:
        time.sleep(1)
        env["DBUS_SESSION_BUS_ADDRESS"] = session.address
        proc = subprocess.Popen(["osdlyrics"], env=env, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "osdlyrics-%d.log" % n), "w"),
                                start_new_session=True)
        session.add(proc)
        result = measure("osdlyrics", session, proc, args.warmup, args.seconds, xserver)
        if args.shots:
            shot(os.path.join(args.shots, "osdlyrics-%d.png" % n))
        return result
    finally:
        session.close()


def run_cantorel(work, track, lrc, args, xserver, n, lrclib_url):
    home = os.path.join(work, "cantorel-home-%d" % n)
    dirs = {k: os.path.join(home, k) for k in ("config", "data", "cache", "runtime")}
    for d in dirs.values():
        os.makedirs(d)
    os.chmod(dirs["runtime"], 0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=dirs["config"], XDG_DATA_HOME=dirs["data"],
               XDG_CACHE_HOME=dirs["cache"], XDG_RUNTIME_DIR=dirs["runtime"],
               VELLORAN_LRCLIB_URL=lrclib_url, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    session = Session(work, "can%d" % n, track, env)
    env.update(kv.split("=", 1) for kv in args.cantorel_env)
    try:
        time.sleep(1)
        env["DBUS_SESSION_BUS_ADDRESS"] = session.address
        # Out of the box the widgets follow Spotify alone; this one setting
        # lets them follow mpv, as osdlyrics does.
        for name, value in [("spotifyOnly", "false")] + [kv.split("=", 1)
                                                          for kv in args.cantorel_set]:
            subprocess.run([os.path.join(args.bin_dir, "velloran"), "set", name, value],
                           env=env, check=True, stdout=subprocess.DEVNULL)
        proc = subprocess.Popen([os.path.join(args.bin_dir, "cantorel")], env=env,
                                stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "cantorel-%d.log" % n), "w"),
                                start_new_session=True)
        session.add(proc)
        result = measure("cantorel", session, proc, args.warmup, args.seconds, xserver)
        if args.shots:
            shot(os.path.join(args.shots, "cantorel-%d.png" % n))
        return result
    finally:
        session.close()


def shot(path):
    """The whole screen as PNG (with xwd and ImageMagick's convert; skipped without them)."""
    if shutil.which("xwd") and os.path.exists("/usr/bin/convert"):
        dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout
        subprocess.run(["/usr/bin/convert", "xwd:-", path], input=dump, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=10)
    parser.add_argument("--bin-dir", default=os.path.join(HERE, "..", "..", "build", "bin"))
    parser.add_argument("--shots", help="folder for a screenshot of each program at the end")
    parser.add_argument("--only", choices=("osdlyrics", "cantorel"))
    parser.add_argument("--cantorel-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for cantorel alone (a prototype's "
                             "LD_PRELOAD, QT_QUICK_BACKEND, ...); may be given again")
    parser.add_argument("--cantorel-set", action="append", default=[], metavar="NAME=VALUE",
                        help="one more setting for cantorel (velloran set NAME VALUE), to see "
                             "what a moving part costs; may be given again")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (logs, homes)")
    args = parser.parse_args()
    if args.warmup + args.seconds > SONG_SECONDS - 5:
        sys.exit("warm-up and measurement must fit in the %d s song" % SONG_SECONDS)
    if args.only != "osdlyrics" and not os.access(os.path.join(args.bin_dir, "cantorel"), os.X_OK):
        sys.exit("no cantorel in %s: build it first" % args.bin_dir)
    for tool in ("mpv", "ffmpeg", "dbus-daemon") + (("osdlyrics",) if args.only != "cantorel" else ()):
        if not shutil.which(tool):
            sys.exit("%s is missing (run_bench_beside_osdlyrics.sh installs it)" % tool)
    if not os.path.exists("/usr/lib/mpv-mpris/mpris.so"):
        sys.exit("mpv-mpris is missing")
    xserver = int(os.environ.get("XSERVER_PID", "0"))
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="bench-osdlyrics-")
    server = None
    try:
        media = os.path.join(work, "media")
        os.makedirs(media)
        track = os.path.join(media, "Bench Song.ogg")
        ff = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error"]
        subprocess.run(ff + ["-f", "lavfi", "-i", "sine=frequency=440:d=%d" % SONG_SECONDS,
                             "-af", "volume=0.05", "-c:a", "libvorbis",
                             "-metadata", "title=" + TITLE, "-metadata", "artist=" + ARTIST,
                             "-metadata", "album=" + ALBUM, track], check=True)
        subprocess.run(ff + ["-f", "lavfi", "-i", "color=c=0x6a2c70:s=600x600", "-frames:v", "1",
                             os.path.join(media, "cover.jpg")], check=True)
        lrc = lrc_text()
        lrclib_url, server = benchprocs.serve_lrclib([{
            "id": 1, "trackName": TITLE, "artistName": ARTIST, "albumName": ALBUM,
            "duration": SONG_SECONDS, "instrumental": False,
            "plainLyrics": "\n".join(l.split("]", 1)[1] for l in lrc.splitlines()),
            "syncedLyrics": lrc}])

        rows = []
        for n in range(1, args.runs + 1):
            peer = None if args.only == "cantorel" else run_osdlyrics(work, track, lrc, args,
                                                                       xserver, n)
            ours = None if args.only == "osdlyrics" else run_cantorel(work, track, lrc, args,
                                                                       xserver, n, lrclib_url)
            rows.append((peer, ours))
            for label, r in (("osdlyrics", peer), ("cantorel", ours)):
                if r:
                    parts = ", ".join("%s %.2f" % kv for kv in r["parts"].items())
                    print("run %d %-9s CPU %.2f %% (%s), PSS %.1f MB, X server %.2f %%"
                          % (n, label, r["cpu"], parts, r["pss"], r["x"]), flush=True)

        print()
        print("Xvfb 1920x1080 + openbox, mpv playing a %d s song with synced lyrics, "
              "%.0f s measured after %.0f s warm-up; %% of one core" %
              (SONG_SECONDS, args.seconds, args.warmup))
        print("%-4s | %-28s | %-28s | %s" % ("run", "osdlyrics CPU / PSS / X",
                                             "cantorel+helper CPU / PSS / X", "ratio CPU, PSS, X"))
        for n, (peer, ours) in enumerate(rows, 1):
            def cell(r):
                return ("%5.2f %% %6.1f MB %5.2f %%" % (r["cpu"], r["pss"], r["x"])) if r else "-"

            ratio = ("%.2f, %.2f, %.2f" % (ours["cpu"] / peer["cpu"], ours["pss"] / peer["pss"],
                                           ours["x"] / peer["x"] if peer["x"] else float("nan"))
                     if peer and ours and peer["cpu"] > 0 else "-")
            print("%-4d | %-28s | %-28s | %s" % (n, cell(peer), cell(ours), ratio))
        load = os.getloadavg()
        print("load average at the end: %.2f %.2f %.2f" % load)
    finally:
        if server:
            server.shutdown()
        if args.keep:
            print("work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
