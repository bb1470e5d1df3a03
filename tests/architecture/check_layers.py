#!/usr/bin/env python3
"""Checks the program's include graph against its layers (src/CMakeLists.txt, docs/ARCHITECTURE.md).

1. A file includes headers of its own layer and of the layers its layer uses (directly or through another).
2. The areas (folders of src/, with platform/widgets and every <area>/windows/ counted apart) include each
   other without cycles.

The link lines catch calls across layers; this catches what needs no linking (inline functions, templates,
inline variables) and cycles between areas of one layer.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def area_of(rel):
    parts = rel.split("/")
    if len(parts) > 2 and parts[0] == "platform" and parts[1] == "widgets":
        return "platform/widgets"
    if "windows" in parts[1:-1]:
        return parts[0] + "/windows"
    return parts[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--areas", nargs="+", required=True, help="layer=area,area ...")
    ap.add_argument("--uses", nargs="+", required=True, help="layer=used,used ...")
    args = ap.parse_args()

    layer_of_area = {}
    for item in args.areas:
        layer, _, areas = item.partition("=")
        for a in filter(None, areas.split(",")):
            layer_of_area[a] = layer
    uses = {}
    for item in args.uses:
        layer, _, used = item.partition("=")
        uses[layer] = set(filter(None, used.split(",")))

    def reachable(layer):
        seen, todo = {layer}, [layer]
        while todo:
            for u in uses.get(todo.pop(), ()):
                if u not in seen:
                    seen.add(u)
                    todo.append(u)
        return seen

    def layer_of(area):
        if area == "platform/widgets":
            return "widgets"
        if area.endswith("/windows"):
            return "windows"
        return layer_of_area.get(area)

    problems = []
    edges = defaultdict(lambda: defaultdict(list))  # area -> area -> ["file: include"]
    for root, _, files in os.walk(args.src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, args.src)
            area = area_of(rel)
            layer = layer_of(area)
            if layer is None:
                problems.append(f"src/{rel}: its folder belongs to no layer (src/CMakeLists.txt)")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if not os.path.isfile(os.path.join(args.src, inc)):
                    continue  # a header beside the file, a generated one, or not ours
                target = area_of(inc)
                target_layer = layer_of(target)
                if target_layer is not None and target_layer not in reachable(layer):
                    problems.append(
                        f"src/{rel}: includes \"{inc}\", but the {layer} layer does not use the {target_layer} layer."
                        f" Code that needs the {target_layer} layer belongs in a layer that uses it, or what it needs"
                        f" moves down (see docs/ARCHITECTURE.md).")
                if target != area:
                    edges[area][target].append(f"src/{rel} includes \"{inc}\"")

    # Cycles between areas: strongly connected components of more than one area (Tarjan).
    index, low, on_stack, stack, comps, counter = {}, {}, set(), [], [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                comps.append(sorted(comp))

    for v in sorted(set(edges) | {t for e in edges.values() for t in e}):
        if v not in index:
            visit(v)
    for comp in comps:
        lines = [f"areas include each other in a cycle: {' <-> '.join(comp)}. Break it by moving the shared"
                 " part into the lower area (or a lower layer); the includes that close it:"]
        for a in comp:
            for b in comp:
                if b in edges.get(a, {}):
                    lines += [f"    {x}" for x in edges[a][b]]
        problems.append("\n".join(lines))

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layer problem(s).")
        return 1
    print("Includes follow the layers; no cycles between areas.")
    return 0


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    sys.exit(main())
