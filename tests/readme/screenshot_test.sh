#!/usr/bin/env bash
# The README's screenshot is what its caption's command shows: the command, taken from the
# caption, run in a copy of the build's demo folder with the build's programs, makes a picture
# identical to docs/screenshot.png.
# Usage: screenshot_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

caption=$(grep -A1 '^\*The demo band, as `' "$source_dir/README.md" | tr '\n' ' ')
command=$(sed -E 's/^[^`]*`([^`]*)`.*$/\1/' <<<"$caption")
[[ $command == padstage-render\ * ]] || { echo "no command in the caption: $caption"; exit 1; }
picture=$(grep -oE '[^ :]+\.png' <<<"$command")

cp -r "$build/demo" "$work/demo"
cd "$work/demo"
export PATH=$build/apps/padstage-render:$PATH
unset PADSTAGE
read -ra words <<<"$command"
"${words[@]}" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; exit 1; }
cmp "$picture" "$source_dir/docs/screenshot.png" ||
  { echo "'$command' does not make docs/screenshot.png"; exit 1; }
echo "'$command' makes docs/screenshot.png"
