#!/usr/bin/env python3
"""Writes a deterministic client tree for the update benchmarks.

About 2000 files from 1 KiB to 32 MiB (about 500 MiB in all) in the root and
a few sub-folders, as an installed client looks: many small files, a few
large libraries. The same seed always gives the same names, sizes and bytes,
and every file gets a fixed last-write time.

Usage: make_client_tree.py DEST [--seed N]
"""
import argparse
import math
import os
import random

FOLDERS = ["", "BPL", "Forms", "Help", "Reports", "Lib", "Lib/x64", "Reports/Templates"]
SMALL_FILES = 1960
LARGE_FILES = 40
FIXED_TIME = 1_700_000_000


def log_uniform(rng, lo, hi):
    return int(math.exp(rng.uniform(math.log(lo), math.log(hi))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--seed", type=int, default=20261216)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    sizes = [log_uniform(rng, 1024, 512 * 1024) for _ in range(SMALL_FILES)]
    sizes += [log_uniform(rng, 1024 * 1024, 32 * 1024 * 1024) for _ in range(LARGE_FILES - 1)]
    sizes.append(32 * 1024 * 1024)
    exts = [".bpl", ".dll", ".dfm", ".ocx", ".chm", ".rpt", ".dat", ".ini"]
    total = 0
    os.makedirs(args.dest, exist_ok=True)
    with open(os.path.join(args.dest, "servintf.dll"), "wb") as f:
        f.write(rng.randbytes(64 * 1024))
    os.utime(os.path.join(args.dest, "servintf.dll"), (FIXED_TIME, FIXED_TIME))
    for i, size in enumerate(sizes):
        folder = FOLDERS[i % len(FOLDERS)]
        name = "F%04d%s" % (i, exts[i % len(exts)])
        if i % 7 == 0:
            name = name.lower()
        path = os.path.join(args.dest, folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(rng.randbytes(size))
        os.utime(path, (FIXED_TIME + i, FIXED_TIME + i))
        total += size
    print("%d files, %.1f MiB" % (len(sizes) + 1, total / 1048576.0))


if __name__ == "__main__":
    main()
