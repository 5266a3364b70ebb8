#!/usr/bin/env bash
# Runs the instrument suite's VXI-11 cases inside private network, mount and PID namespaces
# with an rpcbind of their own (the machine's is never touched, and nothing outlives the
# run). Skipped, with the reason, where the namespaces or the tools cannot be had.
#
#   with_rpcbind.sh SUITE ARGUMENTS...
set -u

. "$(dirname "$0")/../../support/private_namespace.sh"
enter_private_namespace KVEZO_INSTRUMENT_NS 600 "$0" "$@"
work=$(mktemp -d)
rpcbind -f >"$work/rpcbind.out" 2>&1 &
for _ in $(seq 1 1000); do
  rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && break
  kill -0 $! 2>/dev/null || break
  sleep 0.01
done
if ! rpcinfo -p 127.0.0.1 >/dev/null 2>&1; then
  echo "FAILED: rpcbind did not answer: $(cat "$work/rpcbind.out")"
  exit 1
fi
KVEZO_PRIVATE_RPCBIND=1 "$@"
