#!/usr/bin/env bash
# Runs a case script of this folder in private network and mount namespaces: a loopback of
# their own and a private /run, so the rpcbind the cases start is theirs and the machine's
# own (if any) is never touched. Skipped, with the reason, where the namespaces or the
# tools cannot be had. The whole run is bounded: 290 s, or $KVEZO_GPIB_NS_SECONDS.
#
#   in_namespace.sh SCRIPT.py ARGUMENTS...
set -u

. "$(dirname "$0")/../../support/private_namespace.sh"
[ -x /usr/bin/python3 ] || skip "python3 is not installed (scripts/install-deps.sh)"
enter_private_namespace KVEZO_GPIB_NS "${KVEZO_GPIB_NS_SECONDS:-290}" "$0" "$@"
# Unbuffered, so a case that hangs until the timeout still shows how far it came.
exec /usr/bin/python3 -u "$@"
