#!/usr/bin/env python3
"""Checks the layering of the game's folders.

Each library folder's README has one "May depend on:" sentence. This script fails (exit 1, one line per
fault) when
  - a source in the folder includes a header of another game folder that sentence does not list,
  - the libraries CMake links (the manifest written by cmake/Layers.cmake) differ from that sentence,
  - a source belongs to no library folder, or a library folder's README lacks the sentence.

The sentence lists folders (`client`, `economy/catalogs`) or single headers (`platform/network.h`,
`net/screen_loader`); remarks in parentheses and outside libraries (spdlog, SDL2...) are skipped.

    check_layers.py --src src --manifest build/release/layers/manifest.txt
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
MAY_DEPEND = re.compile(r"May depend on:(.*?)(?:\.\s|\.$|\n\s*\n|$)", re.S)


class Layer:
    def __init__(self, folder):
        self.folder = folder
        self.targets = set()
        self.linked = set()  # targets CMake links


def read_manifest(path):
    layers, folder_of = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            target, folder = parts[0], parts[1].strip("/")
            deps = parts[2].split(",") if len(parts) > 2 else []
            layer = layers.setdefault(folder, Layer(folder))
            layer.targets.add(target)
            layer.linked.update(d for d in deps if d)
            folder_of[target] = folder
    return layers, folder_of


def owning_folder(path, layers):
    """The deepest library folder that holds `path` (a path relative to src/), or None."""
    parts = path.split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in layers:
            return candidate
    return None


def parse_allowed(readme_text, src, layers):
    """(folders allowed whole, header paths allowed alone) of the README's sentence, or None without one."""
    m = MAY_DEPEND.search(readme_text)
    if not m:
        return None
    sentence = re.sub(r"\([^)]*\)", "", m.group(1))
    dirs, headers = set(), set()
    for entry in re.split(r",|\band\b", sentence):
        entry = entry.strip().strip("`").strip().rstrip("/")
        if not entry or not entry.split("/")[0] or owning_folder(entry, layers) is None:
            continue  # an outside library or the standard library
        if os.path.isdir(os.path.join(src, entry)):
            dirs.add(entry)
        else:
            headers.add(entry)
    return dirs, headers


def allows(include, dirs, headers):
    if any(include == d or include.startswith(d + "/") for d in dirs):
        return True
    stem = os.path.splitext(include)[0]
    return any(include == h or stem == os.path.splitext(h)[0] for h in headers)


def check(src, manifest):
    layers, folder_of = read_manifest(manifest)
    faults = []
    allowed = {}
    for folder, layer in sorted(layers.items()):
        readme = os.path.join(src, folder, "README.md")
        text = ""
        if os.path.exists(readme):
            with open(readme, encoding="utf-8") as f:
                text = f.read()
        parsed = parse_allowed(text, src, layers)
        if parsed is None:
            faults.append(f"src/{folder}/README.md: no \"May depend on:\" sentence")
            continue
        allowed[folder] = parsed
        dirs, headers = parsed
        listed = {owning_folder(e, layers) for e in dirs | headers} - {folder}
        linked = {folder_of.get(t, "?" + t) for t in layer.linked} - {folder}
        for extra in sorted(linked - listed):
            faults.append(f"src/{folder}/README.md: CMake links {extra} ({', '.join(sorted(layer.targets))}),"
                          " which \"May depend on\" does not list")
        for missing in sorted(listed - linked):
            faults.append(f"src/{folder}/README.md: \"May depend on\" lists {missing}, which CMake does not link"
                          f" ({', '.join(sorted(layer.targets))})")

    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            own = owning_folder(path, layers)
            if own is None:
                faults.append(f"src/{path}: belongs to no library folder (cmake/Layers.cmake)")
                continue
            if own not in allowed:
                continue
            dirs, headers = allowed[own]
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    include = m.group(1)
                    target = owning_folder(include, layers)
                    if target is None or target == own or allows(include, dirs, headers):
                        continue
                    faults.append(f"src/{path}:{number}: includes \"{include}\": {own} may not depend on {target}"
                                  f" (src/{own}/README.md)")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True)
    parser.add_argument("--manifest", required=True)
    args = parser.parse_args()
    faults = check(args.src, args.manifest)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
