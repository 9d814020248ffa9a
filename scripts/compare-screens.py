#!/usr/bin/env python3
"""Compares two folders of screen pictures by structure, not by bytes.

    scripts/compare-screens.py LINUX_DIR OTHER_DIR [--cells 16x12] [--limit N]

Each picture present in both folders is cut into a grid of cells; the mean
colour of every cell (ImageMagick's box scaling, over black) is compared
channel by channel. A picture whose layout, texts and colours agree differs
in every cell by a few levels (anti-aliasing, glyph advances); a moved block
or a wrong colour stands out as one cell far off. Prints per picture the
largest and the mean cell difference (0-255), then min/median/max over all;
with --limit, exits 1 when a picture's largest cell difference exceeds it.
"""

import argparse
import os
import statistics
import subprocess
import sys


def cell_means(path, cells):
    out = subprocess.run(
        ["convert", path, "-background", "black", "-alpha", "remove", "-scale", cells + "!", "-depth", "8",
         "txt:-"],
        check=True, capture_output=True, text=True).stdout
    means = {}
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        where, _, rest = line.partition(":")
        colour = rest.split("(", 1)[1].split(")", 1)[0].split(",")
        means[where.strip()] = [float(c) for c in colour[:3]]
    return means


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    return tuple(int(v) for v in out.stdout.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("other")
    parser.add_argument("--cells", default="16x12")
    parser.add_argument("--limit", type=float)
    args = parser.parse_args()

    names = sorted(n for n in os.listdir(args.reference)
                   if n.endswith(".png") and os.path.exists(os.path.join(args.other, n)))
    if not names:
        print("no picture is in both folders", file=sys.stderr)
        return 1
    largest, means, failed = [], [], []
    for name in names:
        a, b = os.path.join(args.reference, name), os.path.join(args.other, name)
        if size_of(a) != size_of(b):
            print(f"{name}: sizes differ ({size_of(a)} against {size_of(b)})")
            failed.append(name)
            continue
        ca, cb = cell_means(a, args.cells), cell_means(b, args.cells)
        diffs = [max(abs(x - y) for x, y in zip(ca[k], cb[k])) for k in ca]
        worst, mean = max(diffs), statistics.mean(diffs)
        largest.append(worst)
        means.append(mean)
        print(f"{name:44} largest cell {worst:6.1f}  mean {mean:5.2f}")
        if args.limit is not None and worst > args.limit:
            failed.append(name)
    if largest:
        print(f"{len(largest)} pictures; largest cell difference min {min(largest):.1f} median "
              f"{statistics.median(largest):.1f} max {max(largest):.1f}; mean cell difference min {min(means):.2f} "
              f"median {statistics.median(means):.2f} max {max(means):.2f}")
    if failed:
        print("beyond the limit or of another size: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
