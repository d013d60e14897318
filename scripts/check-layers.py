#!/usr/bin/env python3
"""Checks the folders' layering from the product's #include "..." lines.

  check-layers.py [SOURCE_DIR] [--graph]

A folder is a top-level product folder, or platform/<name> for the folders
inside platform/ (platform/ itself holds the neutral interfaces). The rules:

  - nothing includes a folder of a higher layer;
  - no backend folder (platform/hmsim, platform/desktop, and any folder the
    backend choice names) includes another backend's folder, and only the
    choice includes a backend from outside the backends;
  - platform/values includes nothing from a backend folder;
  - nothing outside simulator/ and the tests includes simulator/;
  - the folder graph has no circle.

--graph prints the folder graph (one "folder -> folder" line per edge).
Exit status 0 when every rule holds, 1 (naming each offending include) when
one does not, 2 on bad input.
"""
import os
import re
import sys

PRODUCT = ["entry", "app", "engine", "daemon", "autoclose", "ax", "logs", "platform", "simulator"]
SOURCES = (".cpp", ".h", ".hpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# Higher numbers sit above lower ones; folders of one layer may include each
# other, as long as no circle forms.
LAYERS = {
    "entry": 5,
    "app": 4,
    "engine": 3,
    "daemon": 3,
    "autoclose": 3,
    "ax": 2,
    "logs": 1,
    "platform": 0,
}
# The one place that picks a backend.
CHOICE = "platform/choice"
# Neutral ground every backend may use.
NEUTRAL_PLATFORM = {"platform", "platform/values", "platform/posix"}


def folder_of(path):
    parts = path.split("/")
    if parts[0] not in PRODUCT:
        return None
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def layer_of(folder):
    return LAYERS.get(folder.split("/")[0])


def backends(root):
    """The backend folders: those the choice's sources include."""
    found = set()
    choice = os.path.join(root, CHOICE)
    for name in sorted(os.listdir(choice)) if os.path.isdir(choice) else []:
        if name.endswith(SOURCES):
            for target in includes(os.path.join(choice, name)):
                folder = folder_of(target)
                if folder and folder.startswith("platform/") and folder not in NEUTRAL_PLATFORM | {CHOICE}:
                    found.add(folder)
    return found


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            match = INCLUDE.match(line)
            if match:
                yield match.group(1)


def edges(root):
    """(from folder, to folder, file, included path) for every cross-folder include."""
    for top in PRODUCT:
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                source = folder_of(relative)
                for target in includes(path):
                    folder = folder_of(target)
                    if folder and folder != source:
                        yield source, folder, relative, target


def circles(graph):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def problems(root):
    backend_folders = backends(root)
    graph = {}
    found = []
    for source, target, path, included in edges(root):
        graph.setdefault(source, set()).add(target)
        where = f'{path}: #include "{included}"'
        source_layer, target_layer = layer_of(source), layer_of(target)
        if source_layer is not None and target_layer is not None and target_layer > source_layer:
            found.append(f"{where}: {source} includes {target}, a layer above it")
        if target in backend_folders and source != CHOICE and source != "simulator":
            if source in backend_folders:
                found.append(f"{where}: the backend {source} includes the backend {target}")
            else:
                found.append(f"{where}: {source} includes the backend {target} (only {CHOICE} does)")
        if source == "platform/values" and target in backend_folders:
            found.append(f"{where}: the value model includes the backend {target}")
        if target == "simulator":
            found.append(f"{where}: {source} includes the simulator")
    for component in circles(graph):
        found.append("a circle of includes runs through " + ", ".join(component))
    return graph, found


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "platform")):
        print(f"check-layers: {root} is no source tree", file=sys.stderr)
        return 2
    graph, found = problems(root)
    if "--graph" in argv:
        for source in sorted(graph):
            for target in sorted(graph[source]):
                print(f"{source} -> {target}")
    for problem in found:
        print(f"check-layers: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
