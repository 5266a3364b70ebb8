# Sourced by the suites' scripts that need an rpcbind of their own: private network and
# mount namespaces with a loopback of their own and a private /run, so the machine's own
# rpcbind (if any) is never touched, and a PID namespace of their own whose first process
# is the script: when it ends, however it ends, the kernel ends every daemon it started
# (rpcbind, the bridge, the program), so none outlives the test or holds its output open.
# Skipped, with the reason, where the namespaces or the tools cannot be had.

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
    for tool in rpcbind rpcinfo unshare ip timeout; do
      command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
    done
    /usr/bin/python3 -c 'import ctypes; ctypes.CDLL("liblxi.so.1")' 2>/dev/null ||
      skip "liblxi is not installed (scripts/install-deps.sh)"
    # --kill-child: unshare gives the script a parent-death signal, so the time-out's
    # signal to unshare ends the namespace too.
    local namespaces=(--net --mount --propagation private --pid --fork --kill-child --mount-proc)
    unshare "${namespaces[@]}" true 2>/dev/null || skip "unshare ${namespaces[*]} is refused here"
    exec env "$marker=1" timeout "$seconds" unshare "${namespaces[@]}" bash "$script" "$@"
  fi
  ip link set lo up || exit 1
  mount -t tmpfs tmpfs /run || exit 1
}
