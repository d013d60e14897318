#!/usr/bin/env python3
"""scripts/check-layers.py on small trees, one case per rule, and on the
source tree itself.

  check_layers_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

# A tree that keeps every rule: the choice picks two backends that share the
# value model.
BASE = {
    "entry/main.cpp": '#include "app/App.h"\n#include "platform/Backend.h"\n',
    "app/App.h": '#include "engine/Run.h"\n',
    "engine/Run.h": '#include "ax/AX.h"\n',
    "ax/AX.h": '#include "logs/Log.h"\n#include "platform/Accessibility.h"\n',
    "logs/Log.h": '#include "platform/Files.h"\n',
    "platform/Backend.h": "",
    "platform/Accessibility.h": "",
    "platform/Files.h": "",
    "platform/choice/Choice.cpp": '#include "platform/hmsim/Sim.h"\n#include "platform/desktop/Desk.h"\n',
    "platform/hmsim/Sim.h": '#include "platform/values/Objects.h"\n',
    "platform/desktop/Desk.h": '#include "platform/values/Objects.h"\n',
    "platform/values/Objects.h": '#include "platform/Backend.h"\n',
    "simulator/Center.cpp": '#include "platform/hmsim/Sim.h"\n',
}

CASES = [
    ("the layered tree", {}, None),
    ("a lower folder includes a higher one", {"ax/Up.cpp": '#include "engine/Run.h"\n'},
     'ax/Up.cpp: #include "engine/Run.h": ax includes engine, a layer above it'),
    ("the bottom includes the top", {"logs/Up.cpp": '#include "entry/Modes.h"\n'},
     "logs includes entry, a layer above it"),
    ("a backend includes another", {"platform/desktop/Uses.cpp": '#include "platform/hmsim/Sim.h"\n'},
     "the backend platform/desktop includes the backend platform/hmsim"),
    ("logic includes a backend", {"engine/Sim.cpp": '#include "platform/hmsim/Sim.h"\n'},
     "engine includes the backend platform/hmsim (only platform/choice does)"),
    ("the entry includes a backend", {"entry/Hint.cpp": '#include "platform/desktop/Desk.h"\n'},
     "entry includes the backend platform/desktop"),
    ("the value model includes a backend", {"platform/values/Values.cpp": '#include "platform/hmsim/Sim.h"\n'},
     "the value model includes the backend platform/hmsim"),
    ("the product includes the simulator", {"daemon/Sim.cpp": '#include "simulator/Center.h"\n'},
     "daemon includes the simulator"),
    ("two folders of one layer include each other",
     {"daemon/D.h": '#include "engine/Run.h"\n', "engine/E.cpp": '#include "daemon/D.h"\n'},
     "a circle of includes runs through daemon, engine"),
    ("the interfaces include a folder inside them",
     {"platform/Clock.h": '#include "platform/posix/Clock.h"\n', "platform/posix/Clock.h": '#include "platform/Files.h"\n'},
     "a circle of includes runs through platform, platform/posix"),
]


def run(script, root):
    return subprocess.run([sys.executable, script, root], capture_output=True, text=True)


def main(source):
    script = os.path.join(source, "scripts", "check-layers.py")
    failures = []
    for name, extra, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**BASE, **extra}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write(text)
            result = run(script, root)
            if expected is None and result.returncode != 0:
                failures.append(f"{name}: refused: {result.stderr}")
            if expected is not None and (result.returncode != 1 or expected not in result.stderr):
                failures.append(f"{name}: expected status 1 and {expected!r}, got {result.returncode}: {result.stderr}")
    result = run(script, source)
    if result.returncode != 0:
        failures.append(f"the source tree: {result.stderr}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
