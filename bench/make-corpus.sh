#!/usr/bin/env bash
# Builds the benchmark inputs from the Japanese manual pages (Debian's manpages-ja):
#   corpus.txt          the pages' text, troff request and comment lines stripped, four times over
#   corpus-hankana.txt  the same with katakana and hiragana as half-width katakana
#   corpus-zenkaku.txt  the same with ASCII as full-width forms
#   corpus-url.txt      the same percent-encoded as UTF-8 (work for the unescapes; one line)
#   corpus-html.txt     the same HTML-escaped
#   big.txt, big-url.txt          corpus.txt and corpus-url.txt repeated to about 1 GB
#   oneline.txt, oneline-url.txt  one line of a few hundred MB without a break
# Usage: bench/make-corpus.sh OUTDIR
set -euo pipefail
out=${1:?usage: make-corpus.sh OUTDIR}
mkdir -p "$out"

if [ ! -s "$out/corpus-html.txt" ]; then
    pages=$(mktemp)
    trap 'rm -f "$pages"' EXIT
    find /usr/share/man/ja -name '*.gz' -print0 | sort -z | xargs -0 zcat -f \
        | grep -v -E "^[.'][^.]|^\.\\\\\"|^\.$" \
        | uconv -f utf-8 -t utf-8 --callback skip > "$pages"
    cat "$pages" "$pages" "$pages" "$pages" > "$out/corpus.txt"
    uconv -f utf-8 -t utf-8 -x 'Hiragana-Katakana; Fullwidth-Halfwidth' < "$out/corpus.txt" > "$out/corpus-hankana.txt"
    uconv -f utf-8 -t utf-8 -x 'Halfwidth-Fullwidth' < "$out/corpus.txt" > "$out/corpus-zenkaku.txt"
    python3 -c 'import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus(sys.stdin.read()))' \
        < "$out/corpus.txt" > "$out/corpus-url.txt"
    python3 -c 'import sys, html; sys.stdout.write(html.escape(sys.stdin.read(), quote=True).replace("&#x27;", "'"'"'"))' \
        < "$out/corpus.txt" > "$out/corpus-html.txt"
fi

# Repeats a file until the result holds at least the given number of megabytes.
repeat_to() {
    local source=$1 target=$2 megabytes=$3
    [ -s "$target" ] && return 0
    local size copies
    size=$(stat -c %s "$source")
    copies=$(( (megabytes * 1000000 + size - 1) / size ))
    for ((i = 0; i < copies; i++)); do cat "$source"; done > "$target.part"
    mv "$target.part" "$target"
}

if [ ! -s "$out/oneline.txt" ]; then
    tr '\n' ' ' < "$out/corpus.txt" > "$out/oneline-piece.txt"
    repeat_to "$out/oneline-piece.txt" "$out/oneline.txt" 300
    rm -f "$out/oneline-piece.txt"
fi
repeat_to "$out/corpus-url.txt" "$out/oneline-url.txt" 300
repeat_to "$out/corpus.txt" "$out/big.txt" 1000
repeat_to "$out/corpus-url.txt" "$out/big-url.txt" 1000
