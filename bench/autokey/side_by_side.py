#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Typlark and AutoKey side by side on one desktop, alike: the same snippets
# under the same abbreviations, each ended by Tab, AutoKey without "trigger
# inside", Typlark with a user's default settings. Row by row (a target and
# a length) the tools take turns, one running at a time, in an order that
# turns around each row, so both see the same load. Each time runs from the
# key that ends the abbreviation to the moment the target window itself
# stamped the change that completed the text; the row's one-key baseline
# (a plain key, same tool running) is taken off before the ratio. Started by
# side_by_side.sh, which says what it needs.
import argparse
import ctypes
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TARGETS = os.path.join(SOURCE, "tests", "support", "targets")

LENGTHS = (17, 200, 2000)
# Seconds between one expansion and the next abbreviation: each tool ends
# its own work first (AutoKey puts the clipboard back 0.2 s after a paste).
SETTLE = 0.4
TARGET_NAMES = ("gtk-entry", "gtk-textview", "qt-lineedit", "qt-plaintext", "xterm")
# Typlark's own choice (accessibility in GTK and Qt, key events in a
# terminal), and the clipboard and key events forced for the target.
TYPLARK_MODES = ("auto", "paste", "keys")
# AutoKey's: the clipboard with Ctrl+V, and key events.
AUTOKEY_MODES = ("clipboard", "keys")
# A busy machine delays a single key now and then: enough that the
# median stands.
BASELINE_KEYS = 11


def text_of(length):
    """A snippet of `length` characters: letters, spaces and "é"; the longest
    has "→" every 50 characters, which no key of the layout types."""
    out = []
    for i in range(length):
        if length >= 2000 and i % 50 == 49:
            out.append("\u2192")
        elif i % 10 == 9:
            out.append(" ")
        elif i % 13 == 5:
            out.append("\u00e9")
        else:
            out.append(chr(ord("a") + i % 26))
    return "".join(out)


def abbreviation(length):
    # Typed whole by the user, Typlark's ";" prefix first.
    return ";zq%d" % length


def wait_until(ready, limit, step=0.002):
    deadline = time.monotonic() + limit
    while True:
        if ready():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(step)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class Keyboard:
    """The user's keyboard: XTest on a connection of its own."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit("side_by_side: no X display (run it under scripts/test-desktop.sh)")

    def code(self, name):
        keysym = self.x.XStringToKeysym(name.encode())
        return self.x.XKeysymToKeycode(self.display, keysym)

    def tap(self, name):
        """Presses and releases a key; returns when the press was sent
        (CLOCK_MONOTONIC, nanoseconds)."""
        code = self.code(name)
        sent = time.monotonic_ns()
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x.XFlush(self.display)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XFlush(self.display)
        return sent

    def type(self, text, gap=0.004):
        names = {";": "semicolon"}
        for ch in text:
            self.tap(names.get(ch, ch))
            self.x.XSync(self.display, 0)
            time.sleep(gap)


class Target:
    """A focused window that writes its text to a file and stamps, in a file
    beside it, when the text last changed."""

    def __init__(self, name, folder, qt_target, keyboard):
        self.keyboard = keyboard
        self.name = name
        self.output = os.path.join(folder, name + ".txt")
        self.title = "side-by-side-%s-%d" % (name, os.getpid())
        self.terminal = name == "xterm"
        # Debian's Python, which has the GTK bindings.
        python = "/usr/bin/python3"
        if name == "gtk-entry":
            command = [python, os.path.join(TARGETS, "gtk_entry.py"), self.title, self.output]
        elif name == "gtk-textview":
            command = [python, os.path.join(TARGETS, "gtk_entry.py"), self.title, self.output, "textview"]
        elif name == "qt-lineedit":
            command = [qt_target, self.title, self.output]
        elif name == "qt-plaintext":
            command = [qt_target, self.title, self.output, "plain"]
        else:
            # AutoKey types with synthetic events, which xterm drops unless
            # told to take them (Typlark's XTest keys are real ones).
            command = ["xterm", "-title", self.title, "-u8", "-xrm", "*allowSendEvents: true", "-e", python,
                       os.path.join(HERE, "terminal_reader.py"), self.output]
        open(self.output, "w").close()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = None
        found = wait_until(lambda: self._find(), 20, 0.05)
        self.ready = found and self.focus() and self.warm_up()

    def warm_up(self):
        # The first key after the window took the focus is sometimes lost
        # (the window manager's own handling): one that shows first.
        return wait_until(lambda: (self.keyboard.type("w"), wait_until(lambda: "w" in self.text(), 1))[1], 10, 0)

    def _find(self):
        out = subprocess.run(["xdotool", "search", "--name", "^" + self.title + "$"], capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            self.window = ids[0]
        return bool(ids)

    def focus(self):
        if not self.terminal and os.path.exists(self.output + ".focus"):
            # Already focused (the window manager gave it the focus as it
            # mapped): focusing it again brings no focus-in to mark.
            focused = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.split()
            if focused == [self.window]:
                return True
            os.remove(self.output + ".focus")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], capture_output=True)
        return wait_until(lambda: os.path.exists(self.output + ".focus"), 10, 0.01)

    def text(self):
        return read(self.output)

    def stamp(self):
        try:
            return int(read(self.output + ".stamp") or 0)
        except ValueError:
            return 0

    def clear(self):
        if self.terminal:
            with open(self.output, "w"):
                pass
        else:
            self.process.stdin.write(b"clear\n")
            self.process.stdin.flush()
        return wait_until(lambda: self.text() == "", 5)

    def holds(self, expected):
        # A terminal program reads the abbreviation, the erasing keys and
        # then the text.
        return self.text().endswith(expected) if self.terminal else self.text() == expected

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Tool:
    """A text expander with the bench's snippets, started for one block of a
    row and stopped after it."""

    name = ""

    def __init__(self, mode):
        self.mode = mode
        self.process = None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


class Typlark(Tool):
    name = "Typlark"

    def __init__(self, mode, folder, typlark, writer, app_ids, lengths):
        super().__init__(mode)
        self.typlark = typlark
        self.root = os.path.join(folder, "typlark-" + mode)
        texts = os.path.join(folder, "texts")
        os.makedirs(texts, exist_ok=True)
        args = [writer, self.root, mode, ",".join(app_ids)]
        for length in lengths:
            path = os.path.join(texts, "%d.txt" % length)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text_of(length))
            args.append("%s=%s" % (abbreviation(length)[1:], path))
        subprocess.run(args, check=True)
        self.log = os.path.join(self.root, "diagnostics", "flight.jsonl")

    def start(self):
        ready = "keystroke tap created (active)"
        before = read(self.log).count(ready)
        env = dict(os.environ, TYPLARK_STORE_ROOT=self.root)
        self.process = subprocess.Popen([self.typlark], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_until(lambda: read(self.log).count(ready) > before, 60, 0.01):
            sys.exit("side_by_side: typlark did not start its keyboard listener")

    def memory_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None


class AutoKey(Tool):
    name = "AutoKey"

    def __init__(self, mode, folder, lengths):
        super().__init__(mode)
        self.home = os.path.join(folder, "autokey-" + mode)
        config = os.path.join(self.home, "autokey")
        data = os.path.join(config, "data", "Bench")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(config, "autokey.json"), "w") as f:
            json.dump(autokey_settings(), f, indent=4)
        with open(os.path.join(data, ".folder.json"), "w") as f:
            json.dump(autokey_folder(), f, indent=4)
        send_mode = {"clipboard": "<ctrl>+v", "keys": "kb"}[mode]
        for length in lengths:
            name = "len%d" % length
            with open(os.path.join(data, name + ".txt"), "w", encoding="utf-8") as f:
                f.write(text_of(length))
            with open(os.path.join(data, "." + name + ".json"), "w") as f:
                json.dump(autokey_phrase(name, abbreviation(length), send_mode), f, indent=4)
        self.log = os.path.join(self.home, "autokey.log")

    def start(self):
        env = dict(os.environ, XDG_CONFIG_HOME=self.home)
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(["autokey-gtk", "--verbose"], env=env, stdout=log,
                                            stderr=subprocess.STDOUT)
        # It reports each phrase it loaded; its keyboard listener follows
        # (the first expansion of a block waits for it).
        if not wait_until(lambda: "Entering main()" in read(self.log), 60, 0.01):
            sys.exit("side_by_side: autokey-gtk did not start (see %s)" % self.log)


def autokey_settings():
    return {
        "version": "0.95.10",
        "userCodeDir": None,
        "settings": {"isFirstRun": False, "serviceRunning": True, "showTrayIcon": False, "promptToSave": False,
                     "interfaceType": "XRecord", "undoUsingBackspace": False, "sortByUsageCount": False},
        "folders": [],
        "toggleServiceHotkey": {"enabled": False, "modifiers": ["<shift>", "<super>"], "hotKey": "k"},
        "configHotkey": {"enabled": False, "modifiers": ["<super>"], "hotKey": "k"},
    }


def autokey_abbreviation(abbreviations):
    # Fires on the key after the abbreviation (Tab, as Typlark's), only at
    # the start of a word.
    return {"abbreviations": abbreviations, "backspace": True, "ignoreCase": False, "immediate": False,
            "triggerInside": False, "wordChars": "[\\w]"}


def autokey_folder():
    return {"type": "folder", "title": "Bench", "modes": [], "usageCount": 0, "showInTrayMenu": False,
            "abbreviation": autokey_abbreviation([]), "hotkey": {"modifiers": [], "hotKey": None},
            "filter": {"regex": None, "isRecursive": False}}


def autokey_phrase(name, abbreviation, send_mode):
    # The Tab that ended the abbreviation is not typed back.
    return {"type": "phrase", "description": name, "modes": [1], "usageCount": 0, "prompt": False,
            "omitTrigger": True, "matchCase": False, "showInTrayMenu": False,
            "abbreviation": autokey_abbreviation([abbreviation]), "hotkey": {"modifiers": [], "hotKey": None},
            "filter": {"regex": None, "isRecursive": False}, "sendMode": send_mode}


def applicable(tool, target):
    # Neither pastes into xterm: it has no chord for the clipboard (AutoKey's
    # Ctrl+V reaches the program as a control character; Typlark types
    # there instead, which the key events rows measure).
    return not (target == "xterm" and tool.mode in ("paste", "clipboard"))


def expand(target, keyboard, length, limit):
    """One expansion: the milliseconds from Tab to the target's stamp of the
    complete text, or None when it never completed."""
    expected = text_of(length)
    if not target.clear():
        return None
    # A key that is no character: each tool starts a new word (AutoKey's
    # buffer still held the baseline's letters).
    keyboard.tap("Escape")
    keyboard.type(abbreviation(length))
    typed = abbreviation(length)
    if not wait_until(lambda: target.text().endswith(typed), 5):
        print("  the abbreviation never showed in %s: %r" % (target.name, target.text()[-80:]), file=sys.stderr,
              flush=True)
        return None
    sent = keyboard.tap("Tab")
    arrived = wait_until(lambda: target.holds(expected), limit)
    took = (target.stamp() - sent) / 1e6
    time.sleep(SETTLE)
    if not arrived:
        print("  %s %d: the target holds %r" % (target.name, length, target.text()[-80:]), file=sys.stderr,
              flush=True)
        # Let a slow insertion end before the next one.
        time.sleep(1)
        return None
    return took


def one_key(target, keyboard):
    """A plain key's way into the target, in milliseconds."""
    if not target.clear():
        return None
    sent = keyboard.tap("x")
    if not wait_until(lambda: target.text().endswith("x"), 5):
        return None
    return (target.stamp() - sent) / 1e6


def run_block(tool, target, keyboard, length, reps):
    """Starts the tool, expands `reps` times (after a first expansion, kept
    apart), takes the one-key baseline and stops the tool."""
    limit = 10 + length / 50
    tool.start()
    try:
        started = time.monotonic()
        # The first expansion after the start; AutoKey's listener may not be
        # up yet: try again until one arrives.
        first = expand(target, keyboard, length, limit)
        while first is None and time.monotonic() - started < 30:
            first = None if expand(target, keyboard, length, limit) is None else float("nan")
        samples = []
        failures = 0
        for _ in range(reps):
            took = expand(target, keyboard, length, limit)
            if took is None:
                failures += 1
                if failures >= 3 and not samples:
                    break
            else:
                samples.append(took)
        baseline = [b for b in (one_key(target, keyboard) for _ in range(BASELINE_KEYS)) if b is not None]
        memory = tool.memory_kib() if isinstance(tool, Typlark) else None
    finally:
        tool.stop()
    return {"tool": tool.name, "mode": tool.mode, "target": target.name, "chars": length, "first_ms": first,
            "median_ms": statistics.median(samples) if samples else None,
            "baseline_ms": statistics.median(baseline) if baseline else None, "complete": len(samples),
            "reps": reps, "rss_kib": memory, "samples": samples}


def user_keys(args, folder, keyboard, typlark):
    """A user's own keys into a GTK entry, with Typlark idle beside it and
    without it, in turns: the milliseconds from key to the entry's stamp."""
    target = Target("gtk-entry", folder, args.qt_target, keyboard)
    if not target.ready:
        sys.exit("side_by_side: the GTK entry did not come up")
    times = {"without": [], "with": []}
    order = ["without", "with"]
    try:
        for turn in range(args.user_key_turns * 2):
            which = order[turn % 2] if (turn // 2) % 2 == 0 else order[1 - turn % 2]
            if which == "with":
                typlark.start()
            try:
                target.clear()
                for i in range(args.user_keys):
                    if i % 40 == 0:
                        target.clear()
                    before = len(target.text())
                    sent = keyboard.tap("a")
                    if wait_until(lambda: len(target.text()) > before, 5):
                        times[which].append((target.stamp() - sent) / 1e6)
                    time.sleep(0.02)
            finally:
                typlark.stop()
    finally:
        target.close()
    print("| Typlark | keys | median ms | p90 ms | p99 ms |")
    print("|---|---|---|---|---|")
    for which in order:
        samples = times[which]
        if samples:
            print("| %s | %d | %.2f | %.2f | %.2f |" % (which, len(samples), statistics.median(samples),
                                                       percentile(samples, 0.9), percentile(samples, 0.99)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--typlark", required=True)
    parser.add_argument("--writer", required=True, help="autokey_library_writer")
    parser.add_argument("--qt-target", required=True)
    parser.add_argument("--reps", type=int, default=15)
    parser.add_argument("--lengths", default=",".join(map(str, LENGTHS)))
    parser.add_argument("--targets", default=",".join(TARGET_NAMES))
    parser.add_argument("--typlark-modes", default=",".join(TYPLARK_MODES))
    parser.add_argument("--autokey-modes", default=",".join(AUTOKEY_MODES))
    parser.add_argument("--json", help="also write the rows here")
    parser.add_argument("--user-keys", type=int, default=0,
                        help="instead: this many of a user's own keys per turn into a GTK entry, with an idle "
                             "Typlark and without")
    parser.add_argument("--user-key-turns", type=int, default=4)
    args = parser.parse_args()
    lengths = [int(x) for x in args.lengths.split(",") if x]
    targets = [x for x in args.targets.split(",") if x]
    folder = tempfile.mkdtemp(prefix="side-by-side-")
    keyboard = Keyboard()
    # Typlark's application ids for the targets (for the forced modes).
    app_ids = ["gtk_entry.py", "typlark_qt_target", "debian-xterm", "xterm"]
    try:
        if args.user_keys:
            user_keys(args, folder, keyboard, Typlark("auto", folder, args.typlark, args.writer, app_ids, lengths))
            return
        tools = [Typlark(m, folder, args.typlark, args.writer, app_ids, lengths)
                 for m in args.typlark_modes.split(",") if m]
        tools += [AutoKey(m, folder, lengths) for m in args.autokey_modes.split(",") if m]
        # Turns alternate the tools: Typlark, AutoKey, Typlark...
        typlarks = [t for t in tools if t.name == "Typlark"]
        autokeys = [t for t in tools if t.name == "AutoKey"]
        order = []
        for i in range(max(len(typlarks), len(autokeys))):
            order += typlarks[i:i + 1] + autokeys[i:i + 1]
        rows = []
        row_number = 0
        for name in targets:
            target = Target(name, folder, args.qt_target, keyboard)
            if not target.ready:
                print("side_by_side: %s did not come up" % name, file=sys.stderr)
                target.close()
                continue
            try:
                for length in lengths:
                    turns = [t for t in order if applicable(t, name)]
                    if row_number % 2:
                        turns.reverse()
                    row_number += 1
                    load = os.getloadavg()[0]
                    for tool in turns:
                        row = run_block(tool, target, keyboard, length, args.reps)
                        row["load"] = load
                        rows.append(row)
                        print_row(row)
            finally:
                target.close()
        print()
        print_table(rows)
        print()
        print_first(rows)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(rows, f, indent=2)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def fmt(value, digits=1):
    if value is None or value != value:
        return "-"
    return "%.*f" % (digits, value)


def print_row(row):
    print("%-8s %-9s %-13s %5d  median %8s ms  one key %6s ms  first %8s ms  %d/%d  load %.1f" % (
        row["tool"], row["mode"], row["target"], row["chars"], fmt(row["median_ms"]), fmt(row["baseline_ms"]),
        fmt(row["first_ms"]), row["complete"], row["reps"], row["load"]), flush=True)


def net(row):
    if not row or row["median_ms"] is None:
        return None
    return row["median_ms"] - (row["baseline_ms"] or 0)


def print_table(rows):
    def find(tool, mode, target, chars):
        for row in rows:
            if (row["tool"], row["mode"], row["target"], row["chars"]) == (tool, mode, target, chars):
                return row
        return None

    def cell(row):
        if not row or row["median_ms"] is None:
            return "-"
        mark = "" if row["complete"] == row["reps"] else " (%d/%d)" % (row["complete"], row["reps"])
        return "%s%s" % (fmt(net(row)), mark)

    def ratio(a, b):
        # Net of the baselines, and (in brackets) of the raw medians.
        if net(a) is None or net(b) is None or net(b) <= 0:
            return "-"
        return "%.2f (%.2f)" % (net(a) / net(b), a["median_ms"] / b["median_ms"])

    print("Medians in ms net of the row's one-key baseline; ratios net (raw):")
    print("| target | chars | load | Typlark auto | Typlark paste | Typlark keys | AutoKey clipboard | AutoKey keys "
          "| auto / AutoKey best | paste / clipboard | keys / keys |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    seen = []
    for row in rows:
        if (row["target"], row["chars"]) not in seen:
            seen.append((row["target"], row["chars"]))
    for target, chars in seen:
        auto = find("Typlark", "auto", target, chars)
        paste = find("Typlark", "paste", target, chars)
        keys = find("Typlark", "keys", target, chars)
        clip = find("AutoKey", "clipboard", target, chars)
        akeys = find("AutoKey", "keys", target, chars)
        # AutoKey's best mode: its faster complete one.
        best = [r for r in (clip, akeys) if net(r) is not None and r["complete"] == r["reps"]]
        best = min(best, key=net) if best else None
        load = statistics.mean(r["load"] for r in rows if (r["target"], r["chars"]) == (target, chars))
        print("| %s | %d | %.1f | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            target, chars, load, cell(auto), cell(paste), cell(keys), cell(clip), cell(akeys), ratio(auto, best),
            ratio(paste, clip), ratio(keys, akeys)))


def print_first(rows):
    print("The first expansion after the start against the later ones (raw medians, ms):")
    print("| tool | mode | target | chars | first | later | RSS MiB |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        rss = "%.1f" % (row["rss_kib"] / 1024) if row["rss_kib"] else "-"
        print("| %s | %s | %s | %d | %s | %s | %s |" % (row["tool"], row["mode"], row["target"], row["chars"],
                                                      fmt(row["first_ms"]), fmt(row["median_ms"]), rss))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
