"""What the Python benchmarks share: process figures read from /proc (the
counterpart of procstat.h) and a stand-in LRCLIB on a local port."""

import http.server
import json
import os
import threading


def stat_fields(pid):
    """Fields 3 on of /proc/<pid>/stat (after the command name)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """User plus system time of a process; 0 once it is gone."""
    try:
        fields = stat_fields(pid)
    except OSError:
        return 0.0
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pss_mb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def descendants(roots, exclude=(), sessions=()):
    """Every living process below `roots` (and the roots), not below `exclude`,
    and every process of the sessions `sessions`: the services a bus starts
    are orphaned at once (their parent is init) but keep the bus's session."""
    parent, found = {}, set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = stat_fields(int(entry))
                parent[int(entry)] = int(fields[1])
                if int(fields[3]) in sessions:
                    found.add(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    for pid in parent:
        p = pid
        while p in parent and p not in roots and p not in exclude and p > 1:
            p = parent[p]
        if p in roots:
            found.add(pid)
    return found | {r for r in roots if r in parent}


def group_cpu(root):
    """Processor seconds of a process and everything below it."""
    return sum(cpu_seconds(p) for p in descendants({root}))


def serve_lrclib(answers):
    """A stand-in LRCLIB on 127.0.0.1 answering every request with the JSON
    of `answers`; returns its base URL and the server (to shut down)."""
    body = json.dumps(answers).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d" % server.server_address[1], server
