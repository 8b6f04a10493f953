#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the application's folders include only what they may.

Reads every quoted #include in src/app, resolves it to the folder it names
(src/app/<folder>/..., or "shell" for the files directly in src/app) and
compares it with src/app/AreaDependencies.txt, the table the CMake link lines
are made from. Fails when a folder includes one it may not, when a folder is
missing from the table, or when the table has a cycle.

  check-area-deps.py [--root DIR]          check (exit 1 on a fault)
  check-area-deps.py [--root DIR] --graph  print the include graph as it is
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")
SHELL = "shell"
ANY = "*"


def read_table(path):
    """unit -> list of units it may include; '*' for the assembly files."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                raise SystemExit(f"{path}:{number}: expected 'unit: units it may include'")
            unit, deps = line.split(":", 1)
            unit = unit.strip()
            if unit in table:
                raise SystemExit(f"{path}:{number}: {unit} is listed twice")
            table[unit] = deps.split()
    return table


def unit_of(relative, table):
    """The unit a path under src/app belongs to."""
    parts = relative.split("/")
    if len(parts) == 1:
        # The files that assemble the application are units of their own.
        return parts[0] if parts[0] in table else SHELL
    return parts[0]


def include_edges(app_dir, table):
    """(from unit, to unit, source, included path) for every include crossing units."""
    src_dir = os.path.dirname(app_dir)
    edges = []
    for folder, folders, files in os.walk(app_dir):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            source = os.path.relpath(path, app_dir)
            with open(path, encoding="utf-8") as f:
                for line in f:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    beside = os.path.normpath(os.path.join(folder, included))
                    if os.path.isfile(beside):
                        target = beside
                    else:
                        target = os.path.normpath(os.path.join(src_dir, included))
                    target = os.path.relpath(target, app_dir)
                    if target.startswith(".."):
                        continue  # another module: its own CMake target guards it
                    edges.append((unit_of(source, table), unit_of(target, table), source, target))
    return [edge for edge in edges if edge[0] != edge[1]]


def find_cycle(table):
    """One cycle of the table as a list of units, or None."""
    state = {}

    def visit(unit, path):
        state[unit] = "open"
        for dep in table.get(unit, []):
            if dep == ANY:
                continue
            if state.get(dep) == "open":
                return path[path.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep, path + [dep])
                if found:
                    return found
        state[unit] = "done"
        return None

    for unit in sorted(table):
        if unit not in state:
            found = visit(unit, [unit])
            if found:
                return found
    return None


def units_present(app_dir):
    units = {SHELL}
    for entry in os.listdir(app_dir):
        folder = os.path.join(app_dir, entry)
        if os.path.isdir(folder):
            for _, _, files in os.walk(folder):
                if any(name.endswith(SOURCE_SUFFIXES) for name in files):
                    units.add(entry)
                    break
    return units


def check(app_dir, table):
    faults = []
    present = units_present(app_dir)
    for unit in sorted(present - set(table)):
        faults.append(f"app/{unit} is not in AreaDependencies.txt: add a line saying what it may include")
    for unit, deps in sorted(table.items()):
        if unit not in present and not os.path.isfile(os.path.join(app_dir, unit)):
            faults.append(f"AreaDependencies.txt names {unit}, which does not exist")
        for dep in deps:
            if dep == ANY:
                continue
            if dep not in table:
                faults.append(f"AreaDependencies.txt: {unit} may include {dep}, which has no line of its own")
            elif ANY in table[dep]:
                faults.append(f"AreaDependencies.txt: {unit} may not include {dep}, which assembles the application")
    cycle = find_cycle(table)
    if cycle:
        faults.append("AreaDependencies.txt has a cycle: " + " -> ".join(cycle))
    for source_unit, target_unit, source, target in include_edges(app_dir, table):
        allowed = table.get(source_unit, [])
        if ANY in allowed or target_unit in allowed:
            continue
        faults.append(f"app/{source} includes app/{target}, but {source_unit} may not include {target_unit}")
    return faults


def print_graph(app_dir, table):
    graph = {}
    for source_unit, target_unit, _, _ in include_edges(app_dir, table):
        graph.setdefault(source_unit, set()).add(target_unit)
    for unit in sorted(graph):
        allowed = table.get(unit, [])
        shown = [dep if ANY in allowed or dep in allowed else dep + "(!)" for dep in sorted(graph[unit])]
        print(f"{unit}: {' '.join(shown)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--graph", action="store_true", help="print the include graph, (!) marks what the table refuses")
    args = parser.parse_args()
    app_dir = os.path.join(os.path.abspath(args.root), "src", "app")
    table = read_table(os.path.join(app_dir, "AreaDependencies.txt"))
    if args.graph:
        print_graph(app_dir, table)
        return 0
    faults = check(app_dir, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} area boundary fault(s); see 'Adding an area' in src/app/README.md")
        return 1
    print("area boundaries hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
