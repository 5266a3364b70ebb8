#!/usr/bin/env bash
# Runs a case script of this folder in private network and mount namespaces: a loopback of
# their own and a private /run, so the rpcbind the cases start is theirs and the machine's
# own (if any) is never touched. Skipped, with the reason, where the namespaces or the
# tools cannot be had. The whole run is bounded.
#
#   in_namespace.sh SCRIPT.py ARGUMENTS...
set -u

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ -z "${KVEZO_GPIB_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "private namespaces need root"
  for tool in rpcbind rpcinfo unshare ip lxi timeout; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
  done
  [ -x /usr/bin/python3 ] || skip "python3 is not installed (scripts/install-deps.sh)"
  unshare --net --mount --propagation private true 2>/dev/null || skip "unshare --net --mount is refused here"
  exec env KVEZO_GPIB_NS=1 timeout 290 unshare --net --mount --propagation private bash "$0" "$@"
fi

ip link set lo up || exit 1
mount -t tmpfs tmpfs /run || exit 1
# Unbuffered, so a case that hangs until the timeout still shows how far it came.
exec /usr/bin/python3 -u "$@"
