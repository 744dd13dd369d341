#!/bin/sh
# panelhost.exe run, fed through a pipe that stays open and silent while the
# program must fire its own timers: the start-up test 2 s after the load, the
# recorder's "record" 200 ms after the record command. Each next command is
# written only once the output shows what the one before it caused, so the
# run passes only if the program's wait for input returns to fire what falls
# due while the pipe is quiet. The output is read as it comes; nothing here
# sleeps.
#   run_through_pipe.sh COMMAND...     (wine panelhost.exe, or a panelhost of the build machine)
set -eu

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/input"

# The program reads the fifo; the group below is its only writer (fd 3), and
# reads what it prints, line by line.
status=0
cr=$(printf '\r')
{ "$@" run <"$dir/input" 2>&1; echo "exit status $?"; } | {
  exec 3>"$dir/input"
  printf 'help\n' >&3
  step=startup
  while IFS= read -r line; do
    line=${line%"$cr"}
    printf '%s\n' "$line"
    case $step:$line in
      startup:*"Startup initialisation complete."*)
        printf 'studio 2\n' >&3
        step=recording ;;
      recording:*'writes "Recording" to the error message'*)
        printf 'expect panel HD_Transport text is record\npanel\nquit\n' >&3
        exec 3>&-
        step=quit ;;
    esac
  done
  [ "$step" = quit ] || { echo "run_through_pipe: the output ended while waiting for: $step"; exit 1; }
} >"$dir/output" || status=$?
cat "$dir/output"

problems=""
need() {
  grep -q -- "$1" "$dir/output" || problems="$problems
no line with: $1"
}
need 'Commands (one a line'
need 'studio  *status "2" (transmit)'
need 'yes: panel HD_Transport text is "record"'
need 'HD_Transport  *text="record"'
need 'The automatic is destroyed'
need '^exit status 0$'
if [ "$status" -ne 0 ] || [ -n "$problems" ]; then
  echo "run_through_pipe: FAILED$problems"
  exit 1
fi
