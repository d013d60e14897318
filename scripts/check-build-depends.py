#!/usr/bin/env python3
"""Checks that a package build used nothing debian/control's Build-Depends
does not bring: every system file the build tree used (the headers of each
compiled object, the libraries it linked, what configure found, the tools
its rules ran) must belong to a package that a clean root gets from
Build-Depends, build-essential and the essential packages, with their
dependencies. A Build-Depends line missing shows as the package the build
used without it, so a build in a clean root would have failed.

  check-build-depends.py --tree BUILD_DIR [--list OUT] [--control FILE]
  check-build-depends.py --files LIST --control FILE

--tree collects the files from a configured and built CMake/Ninja tree
(--list writes them down); --files reads such a list instead. Exit status 0
when every file is covered, 1 (naming the packages) when not, 2 on bad input.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

DPKG = "/var/lib/dpkg"


def fail(message):
    print(f"check-build-depends: {message}", file=sys.stderr)
    sys.exit(2)


def stanzas(text):
    """The stanzas of a deb822 file, each a dict of field -> value."""
    for block in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if fields:
            yield fields


def relations(value):
    """A Depends-like field as a list of alternatives, each a list of names."""
    groups = []
    for group in value.split(","):
        names = []
        for alternative in group.split("|"):
            alternative = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
            if alternative:
                names.append(alternative.split(":")[0])
        if names:
            groups.append(names)
    return groups


def installed_packages():
    packages, providers = {}, {}
    with open(f"{DPKG}/status", encoding="utf-8", errors="replace") as status:
        for fields in stanzas(status.read()):
            if not fields.get("status", "").startswith("install ok"):
                continue
            name = fields["package"]
            packages[name] = fields
            for provided in relations(fields.get("provides", "")):
                providers.setdefault(provided[0], []).append(name)
    return packages, providers


def closure(roots, packages, providers):
    """The installed packages the roots bring, each alternative group taking
    its first installed choice, as apt would in a clean root."""

    def resolve(group):
        for name in group:
            if name in packages:
                return [name]
            if name in providers:
                return providers[name][:1]
        return []

    seen, todo = set(), []
    for group in roots:
        todo.extend(resolve(group))
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        fields = packages[name]
        for field in ("pre-depends", "depends"):
            for group in relations(fields.get(field, "")):
                todo.extend(resolve(group))
    return seen


def file_owners():
    owners = {}
    for listing in glob.glob(f"{DPKG}/info/*.list"):
        package = os.path.basename(listing)[: -len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as paths:
            for path in paths:
                owners.setdefault(path.rstrip("\n"), set()).add(package)
    return owners


def owners_of(path, owners):
    """The packages that hold the path (as given, then merged-/usr spellings,
    then where links lead)."""
    candidates = [path, os.path.normpath(path)]
    for spelling in list(candidates) + [os.path.realpath(path)]:
        candidates.append(spelling)
        if spelling.startswith("/usr/"):
            candidates.append(spelling[len("/usr"):])
        else:
            candidates.append("/usr" + spelling)
    found = set()
    for candidate in candidates:
        found |= owners.get(candidate, set())
    return found


def tree_files(tree):
    """The system files a built CMake/Ninja tree used: the headers of each
    compiled object, every absolute path its build rules name (compilers,
    tools, include and library directories, the libraries linked, the CMake
    files configure read) and the programs configure ran. What configure
    found but nothing uses (an optional library) is not among them."""
    files = set()
    source = None
    cache = os.path.join(tree, "CMakeCache.txt")
    if not os.path.exists(cache):
        fail(f"{tree} has no CMakeCache.txt")
    with open(cache, encoding="utf-8") as entries:
        for line in entries:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(/.*)$", line.rstrip("\n"))
            if not m:
                continue
            name, value = m.groups()
            if name == "CMAKE_HOME_DIRECTORY":
                source = value
            elif name.endswith(("_EXECUTABLE", "_COMPILER", "_PROGRAM")) or name == "CMAKE_COMMAND":
                files.add(value)
    deps = subprocess.run(["ninja", "-C", tree, "-t", "deps"], capture_output=True, text=True, check=True)
    for line in deps.stdout.splitlines():
        if line.startswith("    /"):
            files.add(line.strip())
    for name in ("build.ninja", "CMakeFiles/rules.ninja"):
        with open(os.path.join(tree, name), encoding="utf-8") as rules:
            for token in re.split(r"[\s\"'=,;:]+", rules.read()):
                token = re.sub(r"^-(I|L|isystem|iquote)", "", token).replace("$ ", " ")
                if token.startswith("/"):
                    files.add(token)
    inside = [os.path.realpath(tree)] + ([os.path.realpath(source)] if source else [])

    def ours(path):
        real = os.path.realpath(path)
        return any(real == d or real.startswith(d + "/") for d in inside)

    return sorted(f for f in files if os.path.exists(f) and not ours(f) and not f.startswith(("/tmp/", "/proc/")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tree")
    parser.add_argument("--files")
    parser.add_argument("--list")
    parser.add_argument("--control", default="debian/control")
    args = parser.parse_args()
    if bool(args.tree) == bool(args.files):
        fail("give one of --tree BUILD_DIR and --files LIST")

    if args.tree:
        files = tree_files(args.tree)
        if args.list:
            with open(args.list, "w", encoding="utf-8") as out:
                out.write("".join(f + "\n" for f in files))
    else:
        with open(args.files, encoding="utf-8") as listed:
            files = [line.strip() for line in listed if line.strip()]
    if not files:
        fail("no files to check")

    with open(args.control, encoding="utf-8") as control:
        source = next(stanzas(control.read()), {})
    build_depends = []
    for field in ("build-depends", "build-depends-arch", "build-depends-indep"):
        build_depends += relations(source.get(field, ""))
    if not build_depends:
        fail(f"{args.control} has no Build-Depends")

    packages, providers = installed_packages()
    # A clean build root: the essential and required packages, build-essential, then Build-Depends.
    roots = [[name] for name, fields in packages.items()
             if fields.get("essential") == "yes" or fields.get("priority") == "required"]
    roots += [["build-essential"]] + build_depends
    brought = closure(roots, packages, providers)

    owners = file_owners()
    missing, unowned = {}, []
    for path in files:
        held_by = owners_of(path, owners)
        if not held_by:
            unowned.append(path)
        elif not held_by & brought:
            for package in sorted(held_by):
                missing.setdefault(package, []).append(path)
    for package, paths in sorted(missing.items()):
        shown = ", ".join(paths[:3]) + (f" and {len(paths) - 3} more" if len(paths) > 3 else "")
        print(f"not brought by Build-Depends: {package} ({shown})")
    for path in unowned:
        print(f"no package holds {path}")
    if missing or unowned:
        return 1
    print(f"Build-Depends bring all {len(files)} system files the build used")
    return 0


if __name__ == "__main__":
    sys.exit(main())
