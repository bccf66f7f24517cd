#!/bin/sh
# Stand-in for ar, nm and ranlib. Writes the arguments it got, $0 included,
# each followed by a NUL byte, to $WOX_STAND_IN_LOG; copies the file of the
# Nth @FILE argument to $WOX_STAND_IN_LOG.atN (the wrapper removes its
# response file once the tool has run); then exits with $WOX_STAND_IN_EXIT,
# or kills itself with the signal named by $WOX_STAND_IN_SIGNAL, or makes
# the file $WOX_STAND_IN_WAIT and waits there (as the same process) until
# a signal ends it.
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
  : >"$WOX_STAND_IN_WAIT"
  exec sleep 600
fi
if [ -n "$WOX_STAND_IN_SIGNAL" ]; then
  ulimit -c 0
  kill -s "$WOX_STAND_IN_SIGNAL" $$
fi
exit "${WOX_STAND_IN_EXIT:-0}"
