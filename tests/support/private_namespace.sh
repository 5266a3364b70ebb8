# Sourced by the suites' scripts that need an rpcbind of their own: private network and
# mount namespaces with a loopback of their own and a private /run, so the machine's own
# rpcbind (if any) is never touched. Skipped, with the reason, where the namespaces or the
# tools cannot be had.

skip() {
  echo "SKIP: $*"
  exit 77
}

# enter_private_namespace MARKER SECONDS SCRIPT ARGUMENTS...
# Outside (MARKER unset in the environment): checks for root, the tools and the namespaces,
# then runs SCRIPT again inside them with MARKER set, bounded by SECONDS, and never returns.
# Inside: brings the loopback up and mounts the private /run, then returns.
enter_private_namespace() {
  local marker=$1 seconds=$2 script=$3
  shift 3
  if [ -z "${!marker:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "private namespaces need root"
    for tool in rpcbind rpcinfo unshare ip lxi timeout; do
      command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
    done
    unshare --net --mount --propagation private true 2>/dev/null || skip "unshare --net --mount is refused here"
    exec env "$marker=1" timeout "$seconds" unshare --net --mount --propagation private bash "$script" "$@"
  fi
  ip link set lo up || exit 1
  mount -t tmpfs tmpfs /run || exit 1
}
