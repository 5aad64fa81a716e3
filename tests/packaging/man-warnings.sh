#!/usr/bin/env bash
# man-warnings.sh PAGE...: renders each manual page as man does and fails on any warning
# (a line groff cannot break, an unknown request, a bad escape).
set -euo pipefail
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || status=1
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
done
exit $status
