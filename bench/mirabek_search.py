#!/usr/bin/env python3
"""Times Mirabek's search of a whole file (mirabek_bench search: the file loaded as Mirabek loads
it, then every line searched as the find bar searches a snapshot) next to grep -c on the same
file in the same run. grep is timed as a whole process (best of three), reading the file from the
page cache; it counts matching lines, Mirabek counts matches.

Usage: mirabek_search.py MIRABEK_BENCH FILE PATTERN REGEX
"""
import os
import subprocess
import sys
import time


def best_of(runs, command):
    best, output = None, ""
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, check=False, env=dict(os.environ, LC_ALL="C.UTF-8"))
        elapsed = time.perf_counter() - start
        if done.returncode > 1:
            sys.exit(f"{' '.join(command)} failed")
        if best is None or elapsed < best:
            best, output = elapsed, done.stdout.decode().strip()
    return best, output


def main():
    bench, path, pattern, regex = sys.argv[1:5]
    megabytes = os.path.getsize(path) / 1e6
    print(f"file: {megabytes:.1f} MB; pattern {pattern}, regular expression {regex}")
    for name, command in (("grep -c", ["grep", "-c", "-F", pattern, path]),
                          ("grep -c -i", ["grep", "-c", "-i", "-F", pattern, path]),
                          ("grep -c -E", ["grep", "-c", "-E", regex, path])):
        seconds, count = best_of(3, command)
        print(f"{name:<32} {seconds * 1000:8.1f} ms {megabytes / seconds:8.1f} MB/s {count:>10} lines")
    sys.stdout.flush()
    subprocess.run([bench, "search", path, pattern, regex], check=True)


if __name__ == "__main__":
    main()
