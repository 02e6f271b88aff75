#!/usr/bin/env bash
# The manual pages and the bash completion as a user meets them: every program's page reads
# without a warning and names every option of its --help; the completion offers every option of
# each program and, for the options and operands that take files, the files of their kind.
# Usage: man_completion_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

declare -A path=(
  [padstage]=$build/apps/padstage/padstage
  [padstage-render]=$build/apps/padstage-render/padstage-render
  [padstage-kit]=$build/apps/padstage-kit/padstage-kit
  [padstage-pic]=$build/tools/padstage-pic/padstage-pic
)

# The long options of a help text, as a user reads them in its table.
long_options() {
  awk '/^ +-/ { for (i = 1; i <= NF; i++) if ($i ~ /^--[a-z]/) { sub(/[=,].*/, "", $i); print $i } }'
}

for program in "${!path[@]}"; do
  page=$build/man/$program.1.gz
  [[ -f $page ]] || { fail "no manual page $page"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt")
  [[ -z $warnings ]] || fail "$program(1) warns: $warnings"
  grep -q "^NAME" "$work/page.txt" && grep -q "^SYNOPSIS" "$work/page.txt" ||
    fail "$program(1) has no NAME or SYNOPSIS"
  while read -r option; do
    grep -q -- "$option" "$work/page.txt" || fail "$program(1) does not name $option"
  done < <("${path[$program]}" --help | long_options)
done

# Completion, in a folder of one file of each kind.
mkdir "$work/try" && cd "$work/try" || exit 1
touch song.mid band.stg sound.sf2 list.txt image.png pad.rix pad.lbm take.flac notes.txt
mkdir folder
# shellcheck source=/dev/null
source "$source_dir/completion/padstage.bash"
# complete WORD... : what the completion offers for the last word, sorted, on one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _padstage "${COMP_WORDS[0]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

for program in "${!path[@]}"; do
  offered=$(complete_words "${path[$program]}" --)
  while read -r option; do
    [[ " $offered " == *" $option "* || " $offered " == *" $option= "* ]] ||
      fail "$program: completing -- does not offer $option (offers: $offered)"
  done < <("${path[$program]}" --help | long_options)
done

r=${path[padstage-render]} k=${path[padstage-kit]} p=${path[padstage-pic]} s=${path[padstage]}
while IFS='|' read -r expected words; do
  read -ra args <<<"$words"
  args=("${args[@]/#\"\"/}")  # "" is the empty word being completed
  got=$(complete_words "${args[@]}")
  [[ $got == "$expected" ]] || fail "completing '$words' offers '$got', not '$expected'"
done <<EOF_CASES
folder song.mid|$s ""
band.stg folder|$s song.mid ""
folder sound.sf2|$r --soundfont ""
folder sound.sf2|$r --soundfont = ""
folder image.png take.flac|$r -o ""
folder image.png take.flac|$r --output = ""
1:1 4:3|$r --aspect ""
band.stg folder|$r -o take.flac song.mid ""
folder song.mid|$r --until 3 ""
band.stg folder|$k ""
folder song.mid|$k --record ""
folder list.txt notes.txt|$p --band ""
folder|$p --output-dir ""
pbm rix|$p --format = ""
folder image.png|$p ""
folder pad.lbm pad.rix|$p --to-png ""
EOF_CASES

((failures == 0)) && echo "every manual page and completion is as the help says"
exit $((failures > 0))
