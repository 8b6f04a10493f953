#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# An IBus input method for tests: registers the engine "typlark-test" (an
# input method with modes, as far as anyone asking IBus can tell) with the
# running ibus-daemon, writes READY_FILE once IBus knows it, and serves
# until stopped.
#   ibus_test_engine.py READY_FILE
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, IBus  # noqa: E402

IBus.init()
bus = IBus.Bus()
if not bus.is_connected():
    sys.exit("ibus_test_engine: IBus is not running")
component = IBus.Component(name="org.typlark.TestEngine", description="Typlark test input method",
                           version="1", license="GPL", author="Typlark", homepage="", command_line="",
                           textdomain="")
component.add_engine(IBus.EngineDesc(name="typlark-test", longname="Typlark test",
                                     description="An input method with modes", language="ja",
                                     license="GPL", author="Typlark", icon="", layout="us"))
factory = IBus.Factory.new(bus.get_connection())
factory.add_engine("typlark-test", IBus.Engine.__gtype__)
bus.register_component(component)
with open(sys.argv[1], "w") as ready:
    ready.write("ready\n")
GLib.MainLoop().run()
