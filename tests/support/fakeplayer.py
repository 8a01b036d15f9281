#!/usr/bin/python3
"""A controllable MPRIS 2 player for tests. Run it with /usr/bin/python3
(Debian's, which has python3-dbus and python3-gi) on a private session bus.

    /usr/bin/python3 fakeplayer.py [options]

Claims org.mpris.MediaPlayer2.<name> on the session bus and serves
/org/mpris/MediaPlayer2 with the root and Player interfaces. Once the name is
owned (and the cover server listens, if any) it prints one line

    READY <cover-server-base-url or ->

on standard output. Then it reads commands from standard input, one per line,
and answers every command with "ok <command word>" (or "error <text>") once it
has taken effect and its signals have been sent:

    set title TEXT            set one metadata field, the rest of the line is the
    set artist TEXT           value; artist is sent as a one-item list, use
    set artist-string TEXT    artist-string for a plain string; album; length
    set album TEXT            in microseconds (type from --length-type); art is
    set length MICROSECONDS   the raw mpris:artUrl ("" removes it)
    set art URL
    meta JSON                 several fields at once, one PropertiesChanged:
                              {"title": "...", "artist": ["a", "b"] or "a",
                               "album": "...", "length": 123000000,
                               "art": "file:///..." | "" , "art-file": PATH,
                               "art-data": PATH, "art-http": PATH}
                              a key with value null removes the field
    status Playing|Paused|Stopped|Unknown
    rate R                    set Rate (a double)
    seek SECONDS              jump the position and emit Seeked
    position SECONDS          jump the position silently (no signal)
    seek-quiet SECONDS        jump the position and send a PropertiesChanged
                              that only repeats PlaybackStatus, no Seeked
    desktop-entry NAME        change DesktopEntry and announce it
    after MS COMMAND          run COMMAND MS milliseconds from now (answers
                              "ok after" at once; the later command's answer
                              is not printed)
    seq CMD ;; CMD ...        run the commands one after the other at once,
                              so "after" delays count from the same moment
    http-mode ok|404|hang|notimage
    quit                      release the name and exit

Options:
    --name NAME               bus name suffix: "spotify", "vlc.instance42" (default: fake)
    --title, --album TEXT
    --artist TEXT             repeatable; sent as a list of strings
    --artist-string TEXT      artist as a plain string instead
    --length MICROSECONDS     mpris:length
    --length-type int64|uint64  (default int64)
    --art-url URL             mpris:artUrl as given
    --art-file PATH           a file:// URL of PATH (percent-encoded)
    --art-data PATH           a data:image/...;base64, URL holding PATH's bytes
    --art-http PATH           http://127.0.0.1:<port>/<name> served by this
                              process from PATH; see --http-mode
    --http-mode MODE          ok: 200 with the bytes; 404; hang: accepts and
                              never answers; notimage: 200 with text/plain junk
    --status STATUS           Playing (default), Paused or Stopped
    --no-position             Position is not offered (GetAll omits it, Get fails)
    --position SECONDS        starting position (default 0)
    --rate R                  Rate (default 1.0); --no-rate omits the property
    --desktop-entry NAME      the DesktopEntry property (omitted by default)
    --identity TEXT           the Identity property (default "Fake Player")
    --broken-getall           GetAll fails with an error (forces Get per property)
    --first-title TEXT        publish TEXT alone (no artist, album, length) as
    --first-for MS            the first Metadata and the real tags MS later,
                              as a player that shows the file name first
    --stale-after-seek MS     for MS after a seek, Position still answers the
                              position from before it
"""

import argparse
import base64
import http.server
import json
import mimetypes
import os
import socketserver
import sys
import threading
import time
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT_IFACE = "org.mpris.MediaPlayer2"
PLAYER_IFACE = "org.mpris.MediaPlayer2.Player"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
PATH = "/org/mpris/MediaPlayer2"


class CoverServer:
    """Serves registered files over http on 127.0.0.1, in a thread."""

    def __init__(self):
        self.files = {}
        self.mode = "ok"
        self.stop = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                mode = owner.mode
                if mode == "hang":
                    owner.stop.wait()
                    return
                name = urllib.parse.unquote(self.path.lstrip("/"))
                data = owner.files.get(name)
                if mode == "404" or data is None:
                    self.send_error(404)
                    return
                ctype = mimetypes.guess_type(name)[0] or "application/octet-stream"
                if mode == "notimage":
                    data, ctype = b"this is not an image\n", "text/plain"
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def add(self, path):
        name = os.path.basename(path)
        with open(path, "rb") as f:
            self.files[name] = f.read()
        return self.base + urllib.parse.quote(name)


def file_url(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def data_url(path):
    with open(path, "rb") as f:
        data = f.read()
    ctype = mimetypes.guess_type(path)[0] or "application/octet-stream"
    return "data:%s;base64,%s" % (ctype, base64.b64encode(data).decode("ascii"))


class Player(dbus.service.Object):
    def __init__(self, bus, args, server):
        super().__init__(bus, PATH)
        self.args = args
        self.server = server
        self.meta = {}
        self.status = args.status
        self.rate = args.rate
        self.position_us = int(args.position * 1e6)
        self.position_at = time.monotonic()
        self.desktop_entry = args.desktop_entry
        # (until, position_us, position_at) of the position before a seek
        self.stale = None
        self.final_meta = None
        if args.title is not None:
            self.meta["title"] = args.title
        if args.artist_string is not None:
            self.meta["artist"] = args.artist_string
        elif args.artist:
            self.meta["artist"] = list(args.artist)
        if args.album is not None:
            self.meta["album"] = args.album
        if args.length is not None:
            self.meta["length"] = args.length
        for key in ("art_url", "art_file", "art_data", "art_http"):
            value = getattr(args, key)
            if value is not None:
                self.apply_meta({key.replace("_", "-"): value})
        if args.first_title is not None:
            self.final_meta = self.meta
            self.meta = {"title": args.first_title}

    def publish_final_meta(self):
        """The tags that follow a first Metadata holding the file name."""
        if self.final_meta is not None:
            self.meta, self.final_meta = self.final_meta, None
            self.changed(Metadata=self.metadata())
        return False

    # -- state -------------------------------------------------------------

    def apply_meta(self, changes):
        for key, value in changes.items():
            if key == "art-url":
                key = "art"
            if value is None:
                self.meta.pop(key, None)
                if key.startswith("art"):
                    self.meta.pop("art", None)
                continue
            if key == "art-file":
                key, value = "art", file_url(value)
            elif key == "art-data":
                key, value = "art", data_url(value)
            elif key == "art-http":
                if not self.server:
                    raise ValueError("art-http needs the cover server")
                key, value = "art", self.server.add(value)
            if key == "art" and value == "":
                self.meta.pop("art", None)
                continue
            self.meta[key] = value

    def position(self):
        if self.stale and time.monotonic() < self.stale[0]:
            us, at = self.stale[1], self.stale[2]
            if self.status == "Playing":
                us += int((time.monotonic() - at) * 1e6 * self.rate)
            return us
        us = self.position_us
        if self.status == "Playing":
            us += int((time.monotonic() - self.position_at) * 1e6 * self.rate)
        return us

    def set_position(self, us):
        self.position_us = int(us)
        self.position_at = time.monotonic()

    def metadata(self):
        m = dbus.Dictionary({}, signature="sv")
        m["mpris:trackid"] = dbus.ObjectPath("/org/example/fakeplayer/track/1")
        if "title" in self.meta:
            m["xesam:title"] = dbus.String(self.meta["title"])
        if "artist" in self.meta:
            a = self.meta["artist"]
            if isinstance(a, list):
                m["xesam:artist"] = dbus.Array([dbus.String(x) for x in a], signature="s")
            else:
                m["xesam:artist"] = dbus.String(a)
        if "album" in self.meta:
            m["xesam:album"] = dbus.String(self.meta["album"])
        if "length" in self.meta:
            kind = dbus.UInt64 if self.args.length_type == "uint64" else dbus.Int64
            m["mpris:length"] = kind(int(self.meta["length"]))
        if "art" in self.meta:
            m["mpris:artUrl"] = dbus.String(self.meta["art"])
        return m

    def player_props(self):
        p = {
            "PlaybackStatus": dbus.String(self.status),
            "LoopStatus": dbus.String("None"),
            "Shuffle": dbus.Boolean(False),
            "Metadata": self.metadata(),
            "Volume": dbus.Double(1.0),
            "MinimumRate": dbus.Double(0.5),
            "MaximumRate": dbus.Double(2.0),
            "CanGoNext": dbus.Boolean(True),
            "CanGoPrevious": dbus.Boolean(True),
            "CanPlay": dbus.Boolean(True),
            "CanPause": dbus.Boolean(True),
            "CanSeek": dbus.Boolean(not self.args.no_position),
            "CanControl": dbus.Boolean(True),
        }
        if not self.args.no_rate:
            p["Rate"] = dbus.Double(self.rate)
        if not self.args.no_position:
            p["Position"] = dbus.Int64(self.position())
        return p

    def root_props(self):
        p = {
            "CanQuit": dbus.Boolean(True),
            "CanRaise": dbus.Boolean(False),
            "HasTrackList": dbus.Boolean(False),
            "Identity": dbus.String(self.args.identity),
            "SupportedUriSchemes": dbus.Array([], signature="s"),
            "SupportedMimeTypes": dbus.Array([], signature="s"),
        }
        if self.desktop_entry is not None:
            p["DesktopEntry"] = dbus.String(self.desktop_entry)
        return p

    def changed(self, **props):
        self.PropertiesChanged(PLAYER_IFACE, dbus.Dictionary(props, signature="sv"),
                               dbus.Array([], signature="s"))

    # -- D-Bus -------------------------------------------------------------

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        props = self.root_props() if interface == ROOT_IFACE else self.player_props()
        if prop not in props:
            raise dbus.exceptions.DBusException(
                "no such property " + prop,
                name="org.freedesktop.DBus.Error.InvalidArgs")
        return props[prop]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == ROOT_IFACE:
            return dbus.Dictionary(self.root_props(), signature="sv")
        if interface == PLAYER_IFACE:
            if self.args.broken_getall:
                raise dbus.exceptions.DBusException(
                    "GetAll is broken", name="org.freedesktop.DBus.Error.Failed")
            return dbus.Dictionary(self.player_props(), signature="sv")
        return dbus.Dictionary({}, signature="sv")

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, interface, prop, value):
        pass

    @dbus.service.signal(PROPS_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(PLAYER_IFACE, signature="x")
    def Seeked(self, position):
        pass

    @dbus.service.method(ROOT_IFACE)
    def Raise(self):
        pass

    @dbus.service.method(ROOT_IFACE)
    def Quit(self):
        GLib.idle_add(loop.quit)

    @dbus.service.method(PLAYER_IFACE)
    def Play(self):
        self.command("status Playing")

    @dbus.service.method(PLAYER_IFACE)
    def Pause(self):
        self.command("status Paused")

    @dbus.service.method(PLAYER_IFACE)
    def PlayPause(self):
        self.command("status " + ("Paused" if self.status == "Playing" else "Playing"))

    @dbus.service.method(PLAYER_IFACE)
    def Stop(self):
        self.command("status Stopped")

    # -- commands ----------------------------------------------------------

    def command(self, line):
        word, _, rest = line.partition(" ")
        if word == "set":
            key, _, value = rest.partition(" ")
            if key == "length":
                value = int(value)
            elif key == "artist":
                value = [value]
            elif key == "artist-string":
                key = "artist"
            self.apply_meta({key: value})
            self.changed(Metadata=self.metadata())
        elif word == "meta":
            self.apply_meta(json.loads(rest))
            self.changed(Metadata=self.metadata())
        elif word == "status":
            if rest not in ("Playing", "Paused", "Stopped", "Unknown"):
                raise ValueError("bad status " + rest)
            self.set_position(self.position())
            self.status = rest
            if rest == "Stopped":
                self.set_position(0)
            self.changed(PlaybackStatus=dbus.String(rest))
        elif word == "rate":
            self.set_position(self.position())
            self.rate = float(rest)
            self.changed(Rate=dbus.Double(self.rate))
        elif word == "seek":
            if self.args.stale_after_seek:
                self.stale = (time.monotonic() + self.args.stale_after_seek / 1000.0,
                              self.position_us, self.position_at)
            self.set_position(float(rest) * 1e6)
            self.Seeked(dbus.Int64(self.position_us))
        elif word == "seek-quiet":
            self.set_position(float(rest) * 1e6)
            self.changed(PlaybackStatus=dbus.String(self.status))
        elif word == "desktop-entry":
            self.desktop_entry = rest
            self.PropertiesChanged(ROOT_IFACE,
                                   dbus.Dictionary({"DesktopEntry": dbus.String(rest)},
                                                   signature="sv"),
                                   dbus.Array([], signature="s"))
        elif word == "seq":
            for part in rest.split(" ;; "):
                self.command(part)
        elif word == "after":
            delay, _, later = rest.partition(" ")

            def run_later():
                try:
                    self.command(later)
                except Exception:
                    pass
                return False
            GLib.timeout_add(int(delay), run_later)
        elif word == "position":
            self.set_position(float(rest) * 1e6)
        elif word == "http-mode":
            if not self.server:
                raise ValueError("no cover server")
            self.server.mode = rest
        elif word == "quit":
            GLib.idle_add(loop.quit)
        elif word:
            raise ValueError("unknown command " + word)
        return word


def main():
    global loop
    parser = argparse.ArgumentParser(add_help=True)
    parser.add_argument("--name", default="fake")
    parser.add_argument("--title")
    parser.add_argument("--artist", action="append")
    parser.add_argument("--artist-string")
    parser.add_argument("--album")
    parser.add_argument("--length", type=int)
    parser.add_argument("--length-type", choices=("int64", "uint64"), default="int64")
    parser.add_argument("--art-url")
    parser.add_argument("--art-file")
    parser.add_argument("--art-data")
    parser.add_argument("--art-http")
    parser.add_argument("--http-mode", choices=("ok", "404", "hang", "notimage"), default="ok")
    parser.add_argument("--status", choices=("Playing", "Paused", "Stopped"), default="Playing")
    parser.add_argument("--no-position", action="store_true")
    parser.add_argument("--position", type=float, default=0.0)
    parser.add_argument("--rate", type=float, default=1.0)
    parser.add_argument("--no-rate", action="store_true")
    parser.add_argument("--desktop-entry")
    parser.add_argument("--identity", default="Fake Player")
    parser.add_argument("--broken-getall", action="store_true")
    parser.add_argument("--first-title")
    parser.add_argument("--first-for", type=int, default=80)
    parser.add_argument("--stale-after-seek", type=int, default=0)
    parser.add_argument("--serve", action="store_true",
                        help="run the cover server even without --art-http")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    bus = dbus.SessionBus()

    server = None
    if args.art_http is not None or args.serve:
        server = CoverServer()
        server.mode = args.http_mode

    player = Player(bus, args, server)
    name = dbus.service.BusName("org.mpris.MediaPlayer2." + args.name, bus,
                                do_not_queue=True)

    def on_stdin(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        line = line.rstrip("\n")
        try:
            word = player.command(line)
            print("ok", word, flush=True)
        except Exception as e:  # report, keep serving
            print("error", str(e).replace("\n", " "), flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    if args.first_title is not None:
        GLib.timeout_add(args.first_for, player.publish_final_meta)
    print("READY", server.base if server else "-", flush=True)
    loop.run()
    del name
    if server:
        server.stop.set()
        server.server.shutdown()


if __name__ == "__main__":
    main()
