#!/usr/bin/env bash
# The README's table of the demo band's pads is the band's pad list: a row for every pad, with
# its note and its two pictures, and no row for a pad the band does not have.
# Usage: pads_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
readme=$1/README.md
list=$2/demo/drawings/band.txt

listed=$(awk '$1 ~ /^[0-9]+$/ { print $1, $2, $3 }' "$list" | sort -n)
documented=$(sed -nE 's/^\| ([0-9]+) \| [^|]+ \| `([^`]+)` \| `([^`]+)` \|$/\1 \2 \3/p' "$readme" |
  sort -n)
if [[ $listed != "$documented" ]]; then
  echo "the README's pads differ from $list:"
  diff <(echo "$documented") <(echo "$listed") || true
  exit 1
fi
echo "the README lists the $(wc -l <<<"$listed") pads of the demo band"
