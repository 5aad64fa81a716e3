#!/usr/bin/env python3
"""Times Mirabek from start until it has painted the first screen of a large file, next to
`iconv -f utf-8 -t utf-16le FILE` on the same file, as whole processes in the same run (best of
five each), and reports Mirabek's peak resident memory against the file's size.

Usage: mirabek_start.py MIRABEK_BENCH FILE
"""
import os
import subprocess
import sys
import time


def best_of(runs, command, stdout=subprocess.PIPE, **options):
    best = None
    output = b""
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=stdout, check=True, **options)
        elapsed = time.perf_counter() - start
        if best is None or elapsed < best:
            best, output = elapsed, done.stdout or b""
    return best, output.decode()


def main():
    bench, path = sys.argv[1], sys.argv[2]
    size = os.path.getsize(path)
    with open(os.devnull, "wb") as null:
        iconv, _ = best_of(5, ["iconv", "-f", "utf-8", "-t", "utf-16le", path], stdout=null)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with open(os.devnull, "wb") as null:
        mirabek, output = best_of(5, [bench, "start", path], env=environment, stderr=null)
    peak_kib = int(output.split()[-1])
    print(f"file: {size / 1e6:.1f} MB")
    print(f"iconv to UTF-16:            {iconv * 1000:8.0f} ms")
    print(f"Mirabek to the first screen: {mirabek * 1000:8.0f} ms  ({mirabek / iconv:.2f} x iconv; goal at most 5)")
    print(f"Mirabek peak resident:       {peak_kib / 1024:8.0f} MB  ({peak_kib * 1024 / size:.2f} x the file; goal under 3)")


if __name__ == "__main__":
    main()
