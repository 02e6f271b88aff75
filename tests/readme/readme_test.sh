#!/usr/bin/env bash
# Runs the shell commands of the README as a newcomer pastes them: every line of its ```sh
# blocks, top to bottom, in one session that starts in (a copy of) the source folder, with a
# home folder of its own, so that `cmake --install build --prefix ~/.local` puts the programs
# on PATH for the commands after it. A command must end with status 0, or the status its comment
# promises ("... status 1"). Each gets a key on standard input after two seconds (padstage plays
# until one) and two minutes to end.
#
# padstage-kit finds a MIDI system as on a user's machine: a JACK server of the check's own, with
# its dummy backend. Not run: scripts/* (scripts/test runs this check; scripts/setup and
# scripts/demo build the source folder's build/, which is the build under test).
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
jackd_pid=
finish() {
  [[ -n $jackd_pid ]] && kill "$jackd_pid" && wait "$jackd_pid"
  rm -rf "$work"
}
trap finish EXIT
# The source folder as a clone has it, with the build under test as its build/.
mkdir "$work/src"
for entry in "$source_dir"/* "$source_dir"/.clang-format; do
  name=$(basename "$entry")
  [[ $name == build* ]] || ln -s "$entry" "$work/src/$name"
done
ln -s "$build_dir" "$work/src/build"
export HOME=$work/home
mkdir "$HOME"
export PATH=$HOME/.local/bin:$PATH
unset PADSTAGE

export JACK_DEFAULT_SERVER=padstage-readme-$$ JACK_NO_START_SERVER=1
# setpriv: the server ends with this check, even when a timeout kills the check.
setpriv --pdeathsig KILL jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 200); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.1
done

cd "$work/src" || exit 1

# Lines of the README's sh blocks: NUMBER<TAB>TEXT, continued lines joined.
commands() {
  awk '
    /^```sh[ \t]*$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    inside && text != "" { text = text " " $0 }
    inside && text == "" { start = NR; text = $0 }
    inside && text ~ /\\$/ { sub(/\\$/, "", text); next }
    inside { printf "%d\t%s\n", start, text; text = "" }
  ' "$source_dir/README.md"
}

failures=0
while IFS=$'\t' read -r line text; do
  command=$(sed -E 's/[[:space:]]+#.*$//' <<<"$text")
  comment=$(sed -nE 's/^.*[[:space:]]#(.*)$/\1/p' <<<"$text")
  [[ -z ${command// /} ]] && continue
  if [[ $command == scripts/* ]]; then
    echo "README:$line: not run here: $command"
    continue
  fi
  expected=0
  [[ $comment =~ status\ ([0-9]+) ]] && expected=${BASH_REMATCH[1]}
  timeout 120 bash -c 'eval "$1"; status=$?; pwd >"$2"; export -p >"$3"; exit $status' \
    README "$command" "$work/pwd" "$work/env" >"$work/out" 2>"$work/err" < <(sleep 2; printf k)
  status=$?
  if [[ -s $work/pwd ]]; then
    cd "$(cat "$work/pwd")" || exit 1
    source "$work/env"
  fi
  if [[ $status -ne $expected ]]; then
    echo "README:$line: '$command' (in ${PWD/#$work/<tmp>}) ended with status $status, not $expected"
    sed 's/^/  out: /' "$work/out" 2>/dev/null
    sed 's/^/  err: /' "$work/err" 2>/dev/null
    failures=$((failures + 1))
  else
    echo "README:$line: ok: $command"
  fi
  rm -f "$work/out" "$work/err" "$work/pwd" "$work/env"
done < <(commands)

if ((failures)); then
  echo "$failures README commands failed"
  exit 1
fi
