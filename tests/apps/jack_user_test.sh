#!/usr/bin/env bash
# padstage and padstage-kit, run as an ordinary user with the usual 8 MiB locked-memory limit and
# the large Fluid (R3) soundfont, sound through that user's own JACK server (dummy backend): the
# synthesizer's outputs appear on the server and nothing is said on standard error. As root the
# programs run as nobody, from copies in a folder that user may enter (the build may be in a
# clone only its owner can enter).
# Usage: jack_user_test.sh PADSTAGE PADSTAGE_KIT DEMO_DIR
set -euo pipefail
skip() { echo "skipped: $*"; exit 77; }
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
[[ -f $soundfont ]] || skip "no $soundfont (Debian's fluid-soundfont-gm)"
command -v jackd >/dev/null || skip "no jackd (Debian's jackd2)"
work=$(mktemp -d)
chmod 755 "$work"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait
  rm -rf "$work"
}
trap finish EXIT

as_user=(prlimit --memlock=8388608:8388608)
if ((EUID == 0)); then
  getent passwd nobody >/dev/null || skip "no user nobody to run the programs as"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --pdeathsig KILL "${as_user[@]}")
fi
cp "$1" "$2" "$work/"
cp -r "$3" "$work/band"
# Under LeakSanitizer the libraries' own leaks are passed over, as in the window tests.
cp "$(dirname "$0")/../host/lsan.supp" "$work/"
export LSAN_OPTIONS=print_suppressions=0:suppressions=$work/lsan.supp
# Under ThreadSanitizer the user reads a copy of the suppressions, and any report goes to
# standard error, which the test reads, not into the build's folder of reports.
if [[ ${TSAN_OPTIONS:-} =~ suppressions=([^ ]+) ]]; then
  cp "${BASH_REMATCH[1]}" "$work/tsan.supp"
  export TSAN_OPTIONS=suppressions=$work/tsan.supp
fi
mkdir "$work/home"
chmod -R a+rwX "$work"

export HOME=$work/home JACK_DEFAULT_SERVER=padstage-user-$$ JACK_NO_START_SERVER=1
export PADSTAGE=$work/band/ PADSTAGE_MIDI=synth:$soundfont
unset DISPLAY WAYLAND_DISPLAY
"${as_user[@]}" jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 \
  >"$work/jackd.log" 2>&1 &
pids+=($!)
# The ports the user's server has, waiting up to 30 s for PATTERN among them.
ports_appear() {
  for _ in $(seq 300); do
    "${as_user[@]}" jack_lsp 2>/dev/null | grep -q "$1" && return 0
    sleep 0.1
  done
  return 1
}
ports_appear '^system:playback_1$' || { echo "jackd did not start:"; cat "$work/jackd.log"; exit 1; }

failures=0
# PROGRAM's synthesizer on the server, then its end by a key on standard input (padstage) or by
# SIGTERM (the kit), with status 0 and nothing on standard error but the note of no display and
# the kit's summary.
check() {
  local name=$1 ending=$2
  shift 2
  mkfifo "$work/$name.in"
  (cd "$work" && exec "${as_user[@]}" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err") &
  local pid=$!
  exec {key}>"$work/$name.in"
  if ports_appear '^padstage:left$'; then
    echo "$name: its sound is on the user's JACK server"
  else
    echo "$name: no padstage:left on the server"
    failures=$((failures + 1))
  fi
  if [[ $ending == key ]]; then printf q >&"$key"; else kill -TERM "$pid"; fi
  exec {key}>&-
  local status=0
  wait "$pid" || status=$?
  local said
  said=$(grep -v -e ': no display' -e '^padstage-kit: [0-9]* messages; ' "$work/$name.err" || true)
  if [[ $status -ne 0 || -n $said ]]; then
    echo "$name: status $status, standard error:"
    cat "$work/$name.err"
    failures=$((failures + 1))
  fi
}
check padstage key "$work/padstage" band/demo.mid
check padstage-kit signal "$work/padstage-kit"
exit $((failures > 0))
