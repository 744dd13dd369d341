#!/bin/sh
# The programs as a user runs them: hyperdeck-emulator on a free port, and
# panelhost run with the example facility's recorder instance pointed at it
# (--hyperdeck hyperdeck_1=127.0.0.1:PORT), its console fed through a pipe.
# Each next command is written only once the output shows what the one
# before it caused: the start-up test, then transmit until the automatic
# reports "Recording" and the emulator took the record command under the
# automatic's clip name, rehearse until the deck stopped, then the
# emulator's "fault drop" until the automatic reports the comms failure and
# the link comes back, and transmit again until "Recording", then quit with
# the deck recording: it goes on, and the console says so. Nothing here sleeps; a guard ends a run that hangs.
#   run_against_emulator.sh PANELHOST EMULATOR
set -eu

panelhost=$1
emulator=$2
dir=$(mktemp -d)
emulator_pid=
panelhost_pid=
guard_pid=
cleanup() {
  [ -z "$guard_pid" ] || kill "$guard_pid" 2>/dev/null || true
  [ -z "$emulator_pid" ] || kill "$emulator_pid" 2>/dev/null || true
  [ -z "$panelhost_pid" ] || kill "$panelhost_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/emulator_input" "$dir/emulator_fifo" "$dir/input"

# The emulator takes its faults on its standard input (fd 4 here); its first
# line names the port. --verbose prints every command it reads.
"$emulator" --port 0 --verbose <"$dir/emulator_input" >"$dir/emulator_fifo" 2>&1 &
emulator_pid=$!
exec 4>"$dir/emulator_input" 5<"$dir/emulator_fifo"
IFS= read -r first <&5 || first="(nothing)"
case $first in
  "listening on 127.0.0.1:"*) port=${first##*:} ;;
  *) echo "run_against_emulator: the emulator said: $first"; exit 1 ;;
esac
cat <&5 >"$dir/emulator_output" &
copy_pid=$!
exec 5<&-

# The program reads the fifo "input" (fd 3 here is its only writer) and
# prints into "console", read here line by line.
mkfifo "$dir/console"
"$panelhost" run --hyperdeck "hyperdeck_1=127.0.0.1:$port" <"$dir/input" >"$dir/console" 2>&1 &
panelhost_pid=$!
exec 3>"$dir/input" 6<"$dir/console"

# Ends a run that hangs: the console then ends, and the step it waited for is named.
# It holds none of the fifos open, and takes its sleep along when it goes.
(
  exec 3>&- 4>&- 6<&-
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 20 &
  nap=$!
  wait "$nap"
  echo "run_against_emulator: still running after 20 s" >&2
  kill "$panelhost_pid" "$emulator_pid" 2>/dev/null
) &
guard_pid=$!

cr=$(printf '\r')
step=startup
while IFS= read -r line <&6; do
  line=${line%"$cr"}
  printf '%s\n' "$line" >>"$dir/output"
  case $step:$line in
    startup:*"Startup initialisation complete."*)
      printf 'studio 1\nstudio 2\n' >&3
      step=recording ;;
    recording:*'writes "Recording" to the error message'*)
      printf 'expect panel HD_Transport text is record\nstudio 1\n' >&3
      step=stopping ;;
    stopping:*"the deck took stop"*)
      printf 'fault drop\n' >&4
      step=failure ;;
    failure:*"HyperDeck comms failure. Status is disconnected"*)
      step=back ;;
    back:*"HyperDeck comms OK"*)
      printf 'studio 2\n' >&3
      step=again ;;
    again:*'writes "Recording" to the error message'*)
      printf 'recorder\nquit\n' >&3
      step=quit ;;
  esac
done
exec 3>&- 6<&-
status=0
wait "$panelhost_pid" || status=$?
panelhost_pid=
echo "exit status $status" >>"$dir/output"
kill "$guard_pid" 2>/dev/null || true
guard_pid=
printf 'quit\n' >&4
exec 4>&-
wait "$emulator_pid" || true
emulator_pid=
wait "$copy_pid" || true
cat "$dir/output"
echo "--- the emulator ---"
cat "$dir/emulator_output"

problems=""
need() {
  grep -q -- "$2" "$dir/$1" || problems="$problems
no line in the $1 with: $2"
}
need output "the real deck at 127.0.0.1:$port"
need output 'studio  *status "2" (transmit)'
need output 'yes: panel HD_Transport text is "record"'
need output 'writes "1" to the error flag'
need output 'HyperDeck 101 at 127.0.0.1:[0-9]*: connected'
need output 'The automatic is destroyed'
need output '^hyperdeck_1 is still recording\.$'
# The record command the automatic's clip name became, as the deck read it.
clip=$(sed -n "s/.*tells the recorder to record clip \"\\([^\"]*\\)\".*/\\1/p" "$dir/output" | head -n 1)
[ -n "$clip" ] || problems="$problems
no record command in the output"
need emulator_output "record: name: $clip"
need emulator_output 'stop'
[ "$step" = quit ] || problems="$problems
the console ended while waiting for: $step"
if [ "$status" -ne 0 ] || [ -n "$problems" ]; then
  echo "run_against_emulator: FAILED$problems"
  exit 1
fi
