#!/usr/bin/env python3
"""Checks every quoted #include of the library against the layer order.

The order, lowest first: base, foundation, package, document, content, then
annotations, security and forms side by side, then merge. A file may include
its own layer and the layers below it; an include of a higher layer must be
listed in layer-exceptions.txt beside this script. Content never includes
annotations, security or forms, listed or not. Exits 1 on an upward include
that is not listed and on a listed one that is no longer there.
"""
import argparse
import os
import re
import sys

RANKS = {
    "base": 0,
    "foundation": 1,
    "package": 2,
    "document": 3,
    "content": 4,
    "annotations": 5,
    "security": 5,
    "forms": 5,
    "merge": 6,
}
# What page objects and the content writer must never reach, exception or not.
FORBIDDEN = {"content": {"annotations", "security", "forms"}}
SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer a library path belongs to, or None outside the library."""
    parts = path.replace("\\", "/").split("/")
    if parts[0] == "include" and len(parts) > 2 and parts[1] == "ofdkit":
        parts = parts[2:]
    elif parts[0] == "ofdkit":
        parts = parts[1:]
    return parts[0] if parts and parts[0] in RANKS else None


def library_files(root):
    folders = [os.path.join(root, name) for name in RANKS]
    folders += [os.path.join(root, "include", "ofdkit", name) for name in RANKS]
    for folder in folders:
        for directory, _, names in os.walk(folder):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def upward_includes(root):
    """(file, included path, forbidden) for each include of a higher layer."""
    found = []
    for path in library_files(root):
        own = layer_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = layer_of(match.group(1))
                if target is None or RANKS[target] <= RANKS[own]:
                    continue
                found.append((path, match.group(1), target in FORBIDDEN.get(own, ())))
    return found


def read_exceptions(path):
    """The listed (file, included path) pairs; '#' starts a comment."""
    listed = set()
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if " -> " not in line:
                raise ValueError("%s:%d: expected 'file -> included path'" % (path, number))
            source, target = (part.strip() for part in line.split(" -> ", 1))
            listed.add((source, target))
    return listed


def check(root, exceptions_path):
    listed = read_exceptions(exceptions_path)
    problems = []
    seen = set()
    for path, target, forbidden in upward_includes(root):
        seen.add((path, target))
        if forbidden:
            problems.append("%s includes %s: content never includes annotations, security or forms" % (path, target))
        elif (path, target) not in listed:
            problems.append("%s includes %s, a higher layer, and is not listed in %s" %
                            (path, target, os.path.basename(exceptions_path)))
    for path, target in sorted(listed - seen):
        problems.append("%s -> %s is listed but no longer included: take it off the list" % (path, target))
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree (default: this repository)")
    parser.add_argument("--exceptions", default=os.path.join(here, "layer-exceptions.txt"),
                        help="the list of allowed upward includes")
    arguments = parser.parse_args()
    try:
        problems = check(arguments.root, arguments.exceptions)
    except (OSError, ValueError) as error:
        print("layer check: %s" % error, file=sys.stderr)
        return 1
    for problem in problems:
        print("layer check: %s" % problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
