#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Typlark and AutoKey side by side on one desktop: the time from the key that
# ends an abbreviation to the whole snippet in the target, per tool, mode,
# target and length, and the ratio of the medians. Started by
# side_by_side.sh, which says what it needs; run it on the throw-away
# desktop:
#   scripts/test-desktop.sh bash bench/autokey/side_by_side.sh [options]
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
# Seconds between one expansion and the next abbreviation.
SETTLE = 0.4
TARGET_NAMES = ("gtk-entry", "gtk-textview", "qt-lineedit", "qt-plaintext", "xterm-cat", "xterm-readline")
# Typlark's modes: its own choice (accessibility in GTK and Qt, key events in
# terminals), the clipboard and key events forced for the target.
TYPLARK_MODES = ("auto", "paste", "keys")
# AutoKey's: the clipboard with Ctrl+V, and key events.
AUTOKEY_MODES = ("clipboard", "keys")


def text_of(length, newline):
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
    text = "".join(out)
    # A line reader hands on its line at the Return that ends it.
    return text[:-1] + "\n" if newline else text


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
        code = self.code(name)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XFlush(self.display)

    def chord(self, modifier, key):
        codes = self.code(modifier), self.code(key)
        self.xtst.XTestFakeKeyEvent(self.display, codes[0], 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, codes[1], 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, codes[1], 0, 0)
        self.xtst.XTestFakeKeyEvent(self.display, codes[0], 0, 0)
        self.x.XSync(self.display, 0)

    def type(self, text, gap=0.004):
        names = {";": "semicolon"}
        for ch in text:
            self.tap(names.get(ch, ch))
            self.x.XSync(self.display, 0)
            time.sleep(gap)


class Target:
    """A window whose text lands in a file, focused."""

    def __init__(self, name, folder, qt_target, keyboard):
        self.keyboard = keyboard
        self.name = name
        self.output = os.path.join(folder, name + ".txt")
        self.title = "side-by-side-%s-%d" % (name, os.getpid())
        self.terminal = name.startswith("xterm")
        self.line = name == "xterm-readline"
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
        elif name == "xterm-cat":
            script = "stty raw -echo; printf ready > '%s.focus'; exec cat >> '%s'" % (self.output, self.output)
            command = ["xterm", "-title", self.title, "-u8", "-e", "/bin/sh", "-c", script]
        else:
            # A readline loop, as an interactive shell reads a line.
            script = (
                "stty iutf8; printf ready > '{o}.focus'; "
                "while IFS= read -r -e line; do printf '%s' \"$line\" > '{o}.tmp' && mv '{o}.tmp' '{o}'; done"
            ).format(o=self.output)
            command = ["xterm", "-title", self.title, "-u8", "-e", "/bin/bash", "--norc", "--noprofile", "-c", script]
        open(self.output, "w").close()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = None
        found = wait_until(lambda: self._find(), 20, 0.05)
        self.ready = found and self.focus() and self.warm_up()

    def warm_up(self):
        # The first key after the window took the focus is sometimes lost
        # (the window manager's own handling): one that shows first.
        if self.line:
            self.keyboard.type("w")
            time.sleep(0.2)
            return True
        return wait_until(lambda: (self.keyboard.type("w"), wait_until(lambda: "w" in self.text(), 1))[1], 10, 0)

    def _find(self):
        out = subprocess.run(["xdotool", "search", "--name", "^" + self.title + "$"], capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            self.window = ids[0]
        return bool(ids)

    def focus(self):
        # The GTK and Qt fields mark each focus-in; a terminal's reader marks
        # only that it waits.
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

    def clear(self):
        if self.line:
            # Whatever the line holds goes (readline's kill to the start).
            self.keyboard.chord("Control_L", "u")
        if self.terminal:
            with open(self.output, "w"):
                pass
        else:
            self.process.stdin.write(b"clear\n")
            self.process.stdin.flush()
        return wait_until(lambda: self.text() == "", 5)

    def holds(self, expected):
        now = self.text()
        if self.line:
            return now == expected.rstrip("\n")
        if self.terminal:
            # The abbreviation, as many erasing keys, then the text.
            return now.endswith(expected)
        return now == expected

    def shows_typed(self, typed):
        if self.line:
            # A line shows only at its end: give the terminal a moment.
            time.sleep(0.05)
            return True
        return wait_until(lambda: self.text().endswith(typed), 5)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Tool:
    """A text expander running with a library of the bench's snippets."""

    def __init__(self, name, mode):
        self.name = name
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
    def __init__(self, mode, folder, typlark, writer, app_ids):
        super().__init__("Typlark", mode)
        self.root = os.path.join(folder, "typlark-" + mode)
        texts = os.path.join(folder, "texts")
        os.makedirs(texts, exist_ok=True)
        args = [writer, self.root, mode, ",".join(app_ids)]
        for length in LENGTHS:
            for newline in (False, True):
                path = os.path.join(texts, "%d%s.txt" % (length, "l" if newline else ""))
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text_of(length, newline))
                args.append("%s=%s" % (self.abbreviation(length, newline)[1:], path))
        subprocess.run(args, check=True)
        env = dict(os.environ, TYPLARK_STORE_ROOT=self.root)
        self.process = subprocess.Popen([typlark], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = os.path.join(self.root, "diagnostics", "flight.jsonl")
        if not wait_until(lambda: "keystroke tap created (active)" in read(log), 60, 0.05):
            sys.exit("side_by_side: typlark did not start its keyboard listener")

    @staticmethod
    def abbreviation(length, newline):
        return ";zq%d%s" % (length, "l" if newline else "")

    # Typed whole; Tab ends it.
    def typed(self, length, newline):
        return self.abbreviation(length, newline)

    def final_key(self, length, newline):
        return "Tab"


class AutoKey(Tool):
    def __init__(self, mode, folder):
        super().__init__("AutoKey", mode)
        home = os.path.join(folder, "autokey-" + mode)
        config = os.path.join(home, "autokey")
        data = os.path.join(config, "data", "Bench")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(config, "autokey.json"), "w") as f:
            json.dump(autokey_settings(), f, indent=4)
        with open(os.path.join(data, ".folder.json"), "w") as f:
            json.dump(autokey_folder(), f, indent=4)
        send_mode = {"clipboard": "<ctrl>+v", "keys": "kb"}[mode]
        for length in LENGTHS:
            for newline in (False, True):
                name = "len%d%s" % (length, "l" if newline else "")
                with open(os.path.join(data, name + ".txt"), "w", encoding="utf-8") as f:
                    f.write(text_of(length, newline))
                with open(os.path.join(data, "." + name + ".json"), "w") as f:
                    json.dump(autokey_phrase(name, self.abbreviation(length, newline), send_mode), f, indent=4)
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        self.log = os.path.join(home, "autokey.log")
        self.process = subprocess.Popen(["autokey-gtk", "--verbose"], env=env, stdout=open(self.log, "w"),
                                        stderr=subprocess.STDOUT)
        # It reports each phrase it loaded; then the keyboard listener runs.
        if not wait_until(lambda: "Entering main()" in read(self.log), 60, 0.05):
            sys.exit("side_by_side: autokey-gtk did not start (see %s)" % self.log)
        time.sleep(2)

    @staticmethod
    def abbreviation(length, newline):
        # None the start of another: each fires the moment it is complete.
        return "ak%s%dz" % ("l" if newline else "q", length)

    # An AutoKey abbreviation cannot swallow the key that ends it (a Tab
    # would move the focus in a GTK entry), so it fires on its own last
    # character ("immediate"): the same moment, the end of the abbreviation.
    def typed(self, length, newline):
        return self.abbreviation(length, newline)[:-1]

    def final_key(self, length, newline):
        return self.abbreviation(length, newline)[-1]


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


def autokey_abbreviation(abbreviations, immediate):
    # "triggerInside": AutoKey never sees the field being emptied between
    # two expansions, so its buffer still holds the last one's characters.
    return {"abbreviations": abbreviations, "backspace": True, "ignoreCase": False, "immediate": immediate,
            "triggerInside": True, "wordChars": "[\\w]"}


def autokey_folder():
    return {"type": "folder", "title": "Bench", "modes": [], "usageCount": 0, "showInTrayMenu": False,
            "abbreviation": autokey_abbreviation([], False), "hotkey": {"modifiers": [], "hotKey": None},
            "filter": {"regex": None, "isRecursive": False}}


def autokey_phrase(name, abbreviation, send_mode):
    return {"type": "phrase", "description": name, "modes": [1], "usageCount": 0, "prompt": False,
            "omitTrigger": True, "matchCase": False, "showInTrayMenu": False,
            "abbreviation": autokey_abbreviation([abbreviation], True), "hotkey": {"modifiers": [], "hotKey": None},
            "filter": {"regex": None, "isRecursive": False}, "sendMode": send_mode}


def applicable(tool, target):
    # Neither pastes into xterm: it has no chord for the clipboard (AutoKey's
    # Ctrl+V reaches the shell as a control character; Typlark types there
    # instead, which the key events rows measure).
    return not (target.startswith("xterm") and tool.mode in ("paste", "clipboard"))


def copy_something():
    """The user copies a word in another application, which then owns the
    clipboard (as usually some application does): xclip serves it until
    another owner takes the clipboard over."""
    subprocess.run(["xclip", "-selection", "clipboard", "-loops", "0"], input=b"copied", check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure(tool, target, keyboard, length, reps, limit, copying):
    newline = target.line
    expected = text_of(length, newline)
    typed = tool.typed(length, newline)
    samples = []
    complete = 0
    failures = 0
    for _ in range(reps):
        if copying:
            copy_something()
        if not target.clear():
            failures += 1
            continue
        keyboard.type(typed)
        if not target.shows_typed(typed):
            failures += 1
            print("  %s %s %s: the abbreviation never showed: %r" % (tool.name, tool.mode, target.name,
                                                                     target.text()[-80:]), file=sys.stderr, flush=True)
            continue
        start = time.monotonic()
        keyboard.tap(tool.final_key(length, newline))
        arrived = wait_until(lambda: target.holds(expected), limit)
        took = (time.monotonic() - start) * 1000
        # A user's next expansion comes later than this: each tool finishes
        # its own work first (Typlark checks what it inserted; AutoKey
        # puts the clipboard back 0.2 s after a paste, and its next
        # expansion waits for that).
        time.sleep(SETTLE)
        if arrived:
            complete += 1
            samples.append(took)
        else:
            failures += 1
            if failures == 1:
                print("  %s %s %s %d: the target holds %r" % (tool.name, tool.mode, target.name, length,
                                                            target.text()[-80:]), file=sys.stderr, flush=True)
            # Let a slow insertion end before the next one.
            time.sleep(1)
            if failures >= 3 and complete == 0:
                break
    return samples, complete


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--typlark", required=True)
    parser.add_argument("--writer", required=True, help="autokey_library_writer")
    parser.add_argument("--qt-target", required=True)
    parser.add_argument("--reps", type=int, default=20)
    parser.add_argument("--lengths", default=",".join(map(str, LENGTHS)))
    parser.add_argument("--targets", default=",".join(TARGET_NAMES))
    parser.add_argument("--typlark-modes", default=",".join(TYPLARK_MODES))
    parser.add_argument("--autokey-modes", default=",".join(AUTOKEY_MODES))
    parser.add_argument("--json", help="also write the rows here")
    parser.add_argument("--copy-first", action="store_true",
                        help="before each expansion another application takes the clipboard with a copied word "
                             "(without it, the clipboard is whoever set it last: for AutoKey, itself)")
    args = parser.parse_args()
    lengths = [int(x) for x in args.lengths.split(",") if x]
    targets = [x for x in args.targets.split(",") if x]
    folder = tempfile.mkdtemp(prefix="side-by-side-")
    keyboard = Keyboard()
    rows = []
    load = os.getloadavg()
    # Typlark's application ids for the targets (for the forced modes).
    app_ids = ["gtk_entry.py", "typlark_qt_target", "debian-xterm", "xterm"]

    tools = [("Typlark", m) for m in args.typlark_modes.split(",") if m]
    tools += [("AutoKey", m) for m in args.autokey_modes.split(",") if m]
    for tool_name, mode in tools:
        if tool_name == "Typlark":
            tool = Typlark(mode, folder, args.typlark, args.writer, app_ids)
        else:
            tool = AutoKey(mode, folder)
        try:
            for name in targets:
                if not applicable(tool, name):
                    continue
                target = Target(name, folder, args.qt_target, keyboard)
                if not target.ready:
                    print("side_by_side: %s did not come up" % name, file=sys.stderr)
                    target.close()
                    continue
                for length in lengths:
                    limit = 10 + length / 50
                    samples, complete = measure(tool, target, keyboard, length, args.reps, limit,
                                               args.copy_first)
                    median = statistics.median(samples) if samples else None
                    rows.append({"tool": tool.name, "mode": mode, "target": name, "chars": length,
                                 "median_ms": median, "complete": complete, "reps": args.reps})
                    print("%-8s %-9s %-15s %5d  %s  %d/%d" % (tool.name, mode, name, length,
                                                              "%8.1f ms" % median if median else "       -   ",
                                                              complete, args.reps), flush=True)
                target.close()
        finally:
            tool.stop()

    print()
    print("load average at start: %.1f %.1f %.1f; at end: %.1f %.1f %.1f" % (load + os.getloadavg()))
    print_table(rows)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=2)
    shutil.rmtree(folder, ignore_errors=True)


def print_table(rows):
    def median(tool, mode, target, chars):
        for row in rows:
            if (row["tool"], row["mode"], row["target"], row["chars"]) == (tool, mode, target, chars):
                return row
        return None

    def cell(row):
        if not row or row["median_ms"] is None:
            return "-"
        mark = "" if row["complete"] == row["reps"] else " (%d/%d)" % (row["complete"], row["reps"])
        return "%.1f%s" % (row["median_ms"], mark)

    def ratio(a, b):
        if not a or not b or a["median_ms"] is None or b["median_ms"] is None:
            return "-"
        return "%.2f" % (a["median_ms"] / b["median_ms"])

    print("| target | chars | Typlark auto | Typlark paste | Typlark keys | AutoKey clipboard | AutoKey keys "
          "| auto / AutoKey best | paste / clipboard | keys / keys |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    seen = []
    for row in rows:
        key = (row["target"], row["chars"])
        if key not in seen:
            seen.append(key)
    for target, chars in seen:
        auto = median("Typlark", "auto", target, chars)
        paste = median("Typlark", "paste", target, chars)
        keys = median("Typlark", "keys", target, chars)
        clip = median("AutoKey", "clipboard", target, chars)
        akeys = median("AutoKey", "keys", target, chars)
        # AutoKey's best mode: its faster complete one.
        best = [r for r in (clip, akeys) if r and r["median_ms"] is not None and r["complete"] == r["reps"]]
        best = min(best, key=lambda r: r["median_ms"]) if best else None
        print("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            target, chars, cell(auto), cell(paste), cell(keys), cell(clip), cell(akeys), ratio(auto, best),
            ratio(paste, clip), ratio(keys, akeys)))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
