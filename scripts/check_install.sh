#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a desktop gets:
# the program, a valid desktop entry, the project file type, the icons and the
# manual page.
#
#   bash scripts/check_install.sh <build folder>
set -euo pipefail
build=${1:?usage: check_install.sh <build folder>}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/lumora" ] || fail "bin/lumora missing or not executable"
version=$("$prefix/bin/lumora" --version) || fail "lumora --version failed"
[ "$version" = "Lumora Version 0.3.1.0b" ] || fail "lumora --version printed '$version'"

desktop=$prefix/share/applications/lumora.desktop
[ -f "$desktop" ] || fail "desktop entry missing"
report=$(desktop-file-validate "$desktop") || fail "desktop entry not valid: $report"
if grep -v ': hint: ' <<<"$report" | grep -q .; then fail "desktop entry: $report"; fi
grep -qx 'Exec=lumora %f' "$desktop" || fail "desktop entry does not open files with lumora %f"
grep -q '^MimeType=application/x-lumora-project;' "$desktop" || fail "desktop entry lacks the project type"

# The file type: shared-mime-info compiles the package file and knows *.opj.
mime=$prefix/share/mime
[ -f "$mime/packages/lumora.xml" ] || fail "MIME package file missing"
update-mime-database "$mime" 2>/dev/null || fail "update-mime-database rejected the MIME file"
grep -q 'application/x-lumora-project' "$mime/globs2" || fail "*.opj not registered"
grep -q '\*\.opj' "$mime/globs2" || fail "*.opj pattern missing"
grep -q 'Lumora Project' "$mime/application/x-lumora-project.xml" || fail "type comment missing"

for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/lumora.png
  [ -f "$png" ] || fail "icon ${size}x${size} missing"
  # The PNG header holds the width and height as big-endian words at 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$dims" = "$size $size" ] || fail "icon ${size}x${size} is $dims"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/lumora.svg" || fail "scalable icon missing"

page=$prefix/share/man/man1/lumora.1.gz
[ -f "$page" ] || fail "manual page missing"
text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l cannot read the manual page"
grep -q 'lumora - workbench for computer vision' <<<"$text" || fail "manual page has no NAME line"
for word in render export snake diff convert calibrate info cameras --range --version; do
  grep -q -- "$word" <<<"$text" || fail "manual page does not mention $word"
done
echo "installed tree checked in $prefix"
