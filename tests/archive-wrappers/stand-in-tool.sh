#!/bin/sh
# Stand-in for ar, nm and ranlib. Writes the arguments it got, $0 included,
# each followed by a NUL byte, to $WOX_STAND_IN_LOG; copies the file of the
# Nth @FILE argument to $WOX_STAND_IN_LOG.atN (the wrapper removes its
# response file once the tool has run); then exits with $WOX_STAND_IN_EXIT,
# or kills itself with the signal named by $WOX_STAND_IN_SIGNAL, or makes
# the file $WOX_STAND_IN_WAIT and waits there (as the same process) until
# a signal ends it.  While it waits, $WOX_STAND_IN_HOLD=ignore has it ignore
# the signals that end a program which cleans up after itself, and
# $WOX_STAND_IN_HOLD=stop has it stop itself.
PATH=/usr/bin:/bin
log=${WOX_STAND_IN_LOG:?}
printf '%s\0' "$0" "$@" >"$log"
n=0
for arg in "$@"; do
  case $arg in
  @*)
    n=$((n + 1))
    if [ -r "${arg#@}" ]; then cp "${arg#@}" "$log.at$n"; fi
    ;;
  esac
done
if [ -n "$WOX_STAND_IN_WAIT" ]; then
  case $WOX_STAND_IN_HOLD in
  ignore) trap '' INT HUP TERM PIPE ;;
  esac
  if [ "$WOX_STAND_IN_HOLD" = stop ]; then
    # The mark is made once this process has stopped, so that the signal
    # reaches a stopped tool.
    me=$$
    (
      while ! grep -q '^State:[[:space:]]*T' "/proc/$me/status" 2>/dev/null; do sleep 0.01; done
      : >"$WOX_STAND_IN_WAIT"
    ) &
    kill -s STOP $$
  else
    : >"$WOX_STAND_IN_WAIT"
  fi
  exec sleep 600
fi
if [ -n "$WOX_STAND_IN_SIGNAL" ]; then
  ulimit -c 0
  kill -s "$WOX_STAND_IN_SIGNAL" $$
fi
exit "${WOX_STAND_IN_EXIT:-0}"
