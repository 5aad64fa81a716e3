#!/usr/bin/env bash
# tests/packaging/check-debs.sh DIR: checks the Debian packages that `deb-packages` left in DIR.
# lintian must find no error; each package, unpacked into a temporary root, must hold what a
# desktop reads (valid desktop entries and metainfo, manual pages that render without a warning),
# and its program must answer --version there with no display; kestrino-conv must convert a line,
# with its own tables and through kestrino-conv-qt.
set -euo pipefail
dir=${1:?usage: check-debs.sh BUILD_DIR}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

debs=()
for package in mirabek pavlune kestrino-conv; do
    found=("$dir"/${package}_*.deb)
    [ -e "${found[0]}" ] || { fail "no package $package in $dir"; continue; }
    debs+=("${found[0]}")
done

# Errors fail; warnings and notes are shown for the reader (lintian's complaint about running as
# root is not about the packages).
status=0
report=$(lintian --fail-on error --display-info "${debs[@]}" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ $status -eq 0 ] || fail "lintian reports errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$root"
done

for entry in "$root"/usr/share/applications/*.desktop; do
    output=$(desktop-file-validate "$entry" 2>&1) && [ -z "$output" ] || fail "desktop entry $entry: $output"
done
for metainfo in "$root"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$metainfo" >/dev/null 2>&1 || fail "metainfo $metainfo: $(appstreamcli validate --no-net "$metainfo" 2>&1)"
done
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/ja/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man $page failed"
    [ -z "$warnings" ] || fail "man $page: $warnings"
done
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    for program in mirabek pavlune; do
        icon=$root/usr/share/icons/hicolor/$size/apps/$program.png
        [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*' | tr -d ' ')" = "$size" ] || fail "icon $icon is not $size"
    done
done

# No display at all: --version must answer before one is needed, with the version the package
# carries (a GUI program adds its build number).
for deb in "${debs[@]}"; do
    package=$(dpkg-deb -f "$deb" Package)
    packageVersion=$(dpkg-deb -f "$deb" Version)
    case $package in
        mirabek) name=Mirabek ;;
        pavlune) name=Pavlune ;;
        *) name=$package ;;
    esac
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$package" --version 2>&1) ||
        fail "$package --version failed: $version"
    [[ $version =~ ^$name\ ${packageVersion//./\\.}(\.[0-9]+)?$ ]] ||
        fail "$package $packageVersion: --version printed: $version"
    echo "$package $packageVersion: $version"
done
converted=$(echo 'カタカナ ＡＢＣ' | "$root/usr/bin/kestrino-conv" hiragana) || fail "kestrino-conv failed"
[ "$converted" = 'かたかな ＡＢＣ' ] || fail "kestrino-conv hiragana gave: $converted"
# A task that kestrino-conv hands on to kestrino-conv-qt, which the package must hold where it looks.
escaped=$(printf 'あ' | "$root/usr/bin/kestrino-conv" url-escape --codepage 65001) || fail "kestrino-conv url-escape failed"
[ "$escaped" = '%e3%81%82' ] || fail "kestrino-conv url-escape gave: $escaped"

[ $failures -eq 0 ] || { echo "$failures package check(s) failed" >&2; exit 1; }
echo "The packages pass."
