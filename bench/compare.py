#!/usr/bin/env python3
"""Times kestrino-conv next to the tools people use for the same job and next to cat, whole
processes on the same input (throughput from processor time), and measures peak resident memory.

For every task: our throughput, the fastest other tool and the ratio (ours / theirs; the goal
is 5 or more), cat's own throughput and our share of it on the same input, the two run in turn
(the goal for the kana, width and case tasks is 0.5 or more), and our peak resident memory.
cat's throughput depends on how the page cache holds the input: read back after a while, in
large folios, it can be twice that of a freshly written file. Then every task once more on the
inputs of about 1 GB and on one line of a few hundred MB: peak resident memory (the goal is
under 64 MB whatever the input).

Usage: compare.py KESTRINO_CONV CORPUS_DIR [RUNS]
"""
import os
import subprocess
import sys

PY_READ = "import sys, html, urllib.parse; text = sys.stdin.read(); sys.stdout.write("
PY = {
    "python3 html.escape": PY_READ + "html.escape(text))",
    "python3 html.unescape": PY_READ + "html.unescape(text))",
    "python3 urllib.parse.quote": PY_READ + "urllib.parse.quote(text, safe=''))",
    "python3 urllib.parse.quote_plus": PY_READ + "urllib.parse.quote_plus(text))",
    "python3 urllib.parse.unquote": PY_READ + "urllib.parse.unquote(text))",
    "python3 urllib.parse.unquote_plus": PY_READ + "urllib.parse.unquote_plus(text))",
    "python3 str.capitalize": PY_READ + "text.capitalize())",
}


def uconv(transform):
    return ["uconv", "-f", "utf-8", "-t", "utf-8", "-x", transform]


def python(name):
    return ["python3", "-c", PY[name]]


# (our task, its input, [(other tool, how the jobs differ)])
TASKS = [
    (["hiragana"], "corpus.txt", [
        (["nkf", "-w", "-h1"], "same job"),
        (uconv("Katakana-Hiragana"), "uconv also maps half-width katakana")]),
    (["katakana"], "corpus.txt", [
        (["nkf", "-w", "-h2"], "same job"),
        (uconv("Hiragana-Katakana"), "same job")]),
    (["fullwidth"], "corpus.txt", [
        (uconv("Halfwidth-Fullwidth"), "much the same job")]),
    (["halfwidth"], "corpus-zenkaku.txt", [
        (uconv("Fullwidth-Halfwidth"), "uconv leaves voiced katakana whole")]),
    (["halfwidth", "--target", "alnum"], "corpus-zenkaku.txt", [
        (["nkf", "-w", "-Z1"], "nkf -Z1 also turns the ideographic space and full-width symbols into ASCII")]),
    (["lower"], "corpus.txt", [
        (uconv("Any-Lower"), "uconv uses full (context-sensitive) case mapping")]),
    (["upper"], "corpus.txt", [
        (uconv("Any-Upper"), "uconv uses full case mapping (ß becomes SS)")]),
    (["html-escape"], "corpus.txt", [
        (python("python3 html.escape"), "Python also escapes the apostrophe")]),
    (["html-unescape"], "corpus-html.txt", [
        (python("python3 html.unescape"), "Python knows every named and numeric reference")]),
    (["html-unescape-exact"], "corpus-html.txt", [
        (python("python3 html.unescape"), "Python knows every named and numeric reference")]),
    (["url-escape", "--codepage", "65001"], "corpus.txt", [
        (python("python3 urllib.parse.quote"), "Python keeps ~ and writes capital hex digits")]),
    (["form-url-escape", "--codepage", "65001"], "corpus.txt", [
        (python("python3 urllib.parse.quote_plus"), "Python keeps ~ and escapes ! ( ) * differently")]),
    (["url-unescape", "--codepage", "65001"], "corpus-url.txt", [
        (python("python3 urllib.parse.unquote"), "Python keeps + and passes bad escapes through")]),
    (["form-url-unescape", "--codepage", "65001"], "corpus-url.txt", [
        (python("python3 urllib.parse.unquote_plus"), "Python passes bad escapes through")]),
    (["kana-fullwidth"], "corpus-hankana.txt", [
        (["nkf", "-w", "-X"], "same job")]),
    (["capitalize"], "corpus.txt", [
        (python("python3 str.capitalize"), "Python lowers every letter, not only ASCII")]),
]

# The inputs of the memory runs: the unescapes get their escaped text.
BIG = {"url-unescape": "url", "form-url-unescape": "url"}


def run(command, input_path):
    """Seconds and peak resident memory (MB) of one whole process. The seconds are its processor
    time (user and system), which other work on a shared machine disturbs far less than the
    time on the clock; all the programs compared run on one thread."""
    with open(input_path, "rb") as source, open(os.devnull, "wb") as sink:
        process = subprocess.Popen(command, stdin=source, stdout=sink)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)} < {input_path}")
    return max(usage.ru_utime + usage.ru_stime, 1e-4), usage.ru_maxrss / 1024


def best(command, input_path, runs):
    results = [run(command, input_path) for _ in range(runs)]
    return min(seconds for seconds, _ in results), max(memory for _, memory in results)


def rounds_beside_cat(ours, corpus, runs):
    """For every task, the best of our runs, our peak memory and the best of cat's runs on the
    same input. Each round takes every input once: an untimed cat, which leaves the input in
    the caches as every timed run after it finds it, then cat three times and every task that
    reads it once. A busy spell of the shared machine, which can last seconds, then falls on one
    round of every task and on cat alike, rather than on every run of one task; cat runs more
    often than the tasks because its runs of a few milliseconds vary much more."""
    seconds = [[] for _ in TASKS]
    memory = [0.0 for _ in TASKS]
    cats = {}
    inputs = list(dict.fromkeys(name for _, name, _ in TASKS))
    for _ in range(runs):
        for name in inputs:
            path = os.path.join(corpus, name)
            run(["cat"], path)
            cats.setdefault(name, []).extend(run(["cat"], path)[0] for _ in range(3))
            for index, (task, task_input, _) in enumerate(TASKS):
                if task_input != name:
                    continue
                taken, held = run([ours] + task, path)
                seconds[index].append(taken)
                memory[index] = max(memory[index], held)
    return [(min(seconds[i]), memory[i], min(cats[name])) for i, (_, name, _) in enumerate(TASKS)]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ours, corpus = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9

    print(f"{'kestrino-conv task':<32} {'MB/s':>7}  {'fastest other tool':<34} {'MB/s':>7}  {'ratio':>5}"
          f"  {'cat MB/s':>8}  {'of cat':>6}  {'peak MB':>7}  difference")
    for (task, name, others), (seconds, memory, cat_seconds) in zip(TASKS, rounds_beside_cat(ours, corpus, runs)):
        path = os.path.join(corpus, name)
        megabytes = os.path.getsize(path) / 1e6
        our_rate = megabytes / seconds
        their_rate, label, difference = 0, "", ""
        for tool, how in others:
            rate = megabytes / best(tool, path, max(1, runs // 3))[0]
            if rate > their_rate:
                label = next((key for key, code in PY.items() if tool[-1] == code), " ".join(tool))
                their_rate, difference = rate, how
        print(f"{' '.join(task):<32} {our_rate:7.1f}  {label[:34]:<34} {their_rate:7.1f}  {our_rate / their_rate:5.1f}"
              f"  {megabytes / cat_seconds:8.1f}  {cat_seconds / seconds:6.2f}  {memory:7.1f}  {difference}", flush=True)

    print()
    print(f"{'kestrino-conv task':<32} {'1 GB: MB/s':>10}  {'peak MB':>7}   {'one line: MB/s':>14}  {'peak MB':>7}")
    for task, _, _ in TASKS:
        kind = BIG.get(task[0])
        rates = []
        for name in (f"big-{kind}.txt", f"oneline-{kind}.txt") if kind else ("big.txt", "oneline.txt"):
            path = os.path.join(corpus, name)
            seconds, memory = run([ours] + task, path)
            rates.append((os.path.getsize(path) / 1e6 / seconds, memory))
        print(f"{' '.join(task):<32} {rates[0][0]:10.1f}  {rates[0][1]:7.1f}   {rates[1][0]:14.1f}  {rates[1][1]:7.1f}",
              flush=True)


if __name__ == "__main__":
    main()
