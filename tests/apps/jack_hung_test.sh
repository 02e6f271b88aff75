#!/usr/bin/env bash
# A JACK server that is there but never answers (stopped with SIGSTOP) holds neither padstage nor
# the kit: each gives it five seconds, then says so. The kit, with no other MIDI system to
# listen on, ends with status 1 naming it; padstage plays on silently, saying why, until a key.
# Usage: jack_hung_test.sh PADSTAGE PADSTAGE_KIT DEMO_DIR
set -euo pipefail
command -v jackd >/dev/null || { echo "skipped: no jackd (Debian's jackd2)"; exit 77; }
work=$(mktemp -d)
jackd_pid=
finish() {
  if [[ -n $jackd_pid ]]; then
    kill -CONT "$jackd_pid"
    kill "$jackd_pid"
    wait "$jackd_pid" || true
  fi
  rm -rf "$work"
}
trap finish EXIT

export JACK_DEFAULT_SERVER=padstage-hung-$$ JACK_NO_START_SERVER=1
unset DISPLAY WAYLAND_DISPLAY
setpriv --pdeathsig KILL jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 \
  >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 300); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { echo "jackd did not start:"; cat "$work/jackd.log"; exit 1; }
kill -STOP "$jackd_pid"

failures=0
said='a JACK server is running but cannot be reached: it did not answer within 5 s'
status=0
timeout 60 "$2" --list-inputs >"$work/kit.out" 2>"$work/kit.err" || status=$?
if [[ $status -ne 1 ]] || ! grep -qF "$said" "$work/kit.err"; then
  echo "padstage-kit --list-inputs: status $status, standard error:"
  cat "$work/kit.err"
  failures=$((failures + 1))
fi

# The key comes once the note is there, or after 30 s.
status=0
(
  for _ in $(seq 300); do
    grep -qF "$said" "$work/padstage.err" 2>/dev/null && break
    sleep 0.1
  done
  printf q
) | PADSTAGE=$3/ PADSTAGE_MIDI=synth timeout 60 "$1" "$3/demo.mid" >"$work/padstage.out" \
  2>"$work/padstage.err" || status=$?
if [[ $status -ne 0 ]] || ! grep -qF "padstage: no audio device ($said)" "$work/padstage.err"; then
  echo "padstage: status $status, standard error:"
  cat "$work/padstage.err"
  failures=$((failures + 1))
fi
exit $((failures > 0))
