#!/usr/bin/env bash
# The first quick-start command, then cmake --install, as the README has them: scripts/demo's
# build (the programs and the demo, no tests) in a folder of its own installs every program, the
# encoders' module and the demo, and the installed padstage-render plays the installed demo.
# Usage: after_demo_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/demo" --build-only "$work/build" 2>"$work/build.log" ||
  { tail -20 "$work/build.log"; exit 1; }
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
for program in padstage padstage-render padstage-kit padstage-pic; do
  "$work/prefix/bin/$program" --version >/dev/null || { echo "bin/$program does not run"; exit 1; }
done
cd "$work"
PADSTAGE=$work/prefix/share/padstage "$work/prefix/bin/padstage-render" --until 1 \
  -o demo.flac "$work/prefix/share/padstage/demo.mid" 2>err.txt >/dev/null
[[ ! -s err.txt && -s demo.flac ]] || { echo "the installed demo did not render:"; cat err.txt; exit 1; }
echo "scripts/demo's build installs and plays"
