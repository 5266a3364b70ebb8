#!/usr/bin/env bash
# The device host with Debian's rpcbind and liblxi, in private network and mount
# namespaces: a loopback of their own and a private /run, so the machine's own rpcbind (if
# any) is never touched. Skipped, with the reason, where the namespaces or the tools cannot
# be had. Every wait is bounded.
#
#   rpcbind_cases.sh PATH-OF-vxi11_device_host
set -u

host_program=$1
. "$(dirname "$0")/../../support/private_namespace.sh"
enter_private_namespace KVEZO_RPCBIND_NS 120 "$0" "$@"

work=$(mktemp -d)
failures=0
passes=0
rpcbind_pid=""
host_pid=""

cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$rpcbind_pid" ] && kill "$rpcbind_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
    echo "ok: $1"
  else
    failures=$((failures + 1))
    echo "FAILED: $1: expected [$2], got [$3]"
  fi
}

start_rpcbind() {  # its output kept apart, and shown in its own words when it does not answer
  rpcbind -f </dev/null >"$work/rpcbind.out" 2>&1 &
  rpcbind_pid=$!
  local until=$((SECONDS + 5))
  while [ "$SECONDS" -lt "$until" ]; do
    kill -0 "$rpcbind_pid" 2>/dev/null || break
    rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  kill "$rpcbind_pid" 2>/dev/null
  wait "$rpcbind_pid" 2>/dev/null
  rpcbind_pid=""
  echo "FAILED: rpcbind did not answer: $(cat "$work/rpcbind.out")"
  exit 1
}

# Starts the host with its standard input on a pipe the script holds (fd 3); sets
# host_pid, core_port and abort_port. False when it did not come up.
start_host() {
  local name=$1
  rm -f "$work/$name.in"
  mkfifo "$work/$name.in"
  exec 3<>"$work/$name.in"
  # The host must not hold the pipe's writing end itself, or it never sees the end.
  "$host_program" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" 3>&- &
  host_pid=$!
  for _ in $(seq 50); do
    if read -r word core_port abort_port <"$work/$name.out" && [ "$word" == "ready" ]; then return 0; fi
    kill -0 "$host_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stop_host() {  # closes its input and waits for it
  exec 3>&-
  for _ in $(seq 50); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$host_pid" 2>/dev/null; then
    echo "FAILED: the host did not end when its input did"
    failures=$((failures + 1))
    kill -9 "$host_pid"
  fi
  wait "$host_pid" 2>/dev/null
  host_pid=""
}

mapped_port() {  # program: its tcp port as rpcbind lists it, or "none"
  rpcinfo -p 127.0.0.1 | awk -v p="$1" '$1 == p && $3 == "tcp" { print $4; found = 1 } END { if (!found) print "none" }'
}

start_rpcbind

# A host killed without unregistering leaves its mapping; the next one replaces it.
start_host first || { echo "the first host did not start: $(cat "$work/first.err")"; exit 1; }
kill -9 "$host_pid"
wait "$host_pid" 2>/dev/null
exec 3>&-
check "a killed host's mapping stays" "$core_port" "$(mapped_port 395183)"
start_host second || { echo "the second host did not start: $(cat "$work/second.err")"; exit 1; }
check "the core program maps to the new core port" "$core_port" "$(mapped_port 395183)"
check "the abort program maps to the new abort port" "$abort_port" "$(mapped_port 395184)"

# A controller that finds the device through rpcbind.
lxi_scpi=$(dirname "$0")/../../support/lxi_scpi.py
check "lxi *IDN?" "Kvezo 716 fake" "$(timeout 10 /usr/bin/python3 "$lxi_scpi" 127.0.0.1 '*IDN?' 2>&1 | tr -d '\n')"
timeout 10 /usr/bin/python3 "$lxi_scpi" 127.0.0.1 '*SRE 48' >/dev/null 2>&1
check "lxi *SRE? from a second run" "48;0" "$(timeout 10 /usr/bin/python3 "$lxi_scpi" 127.0.0.1 '*SRE?;*ESE?' 2>&1 | tr -d '\n')"

# Debian's pyvisa-py, unmodified.
if /usr/bin/python3 -c 'import numpy, pyvisa; pyvisa.ResourceManager("@py").close()' 2>/dev/null; then
  timeout 90 /usr/bin/python3 "$(dirname "$0")/pyvisa_cases.py" "$work/upload.hex" >"$work/pyvisa.out" 2>&1
  cat "$work/pyvisa.out"
  passes=$((passes + $(grep -c '^ok:' "$work/pyvisa.out")))
  failures=$((failures + $(grep -c '^FAILED:' "$work/pyvisa.out")))
else
  echo "skipped: pyvisa-py cases (python3-pyvisa-py or python3-numpy is not installed)"
fi

stop_host
if [ -s "$work/upload.hex" ]; then
  sent=$(cat "$work/upload.hex")
  arrived=$(awk '$1 == "doubles:" && $2 ~ /CORRection\.COLLect\.DATA\.OPEN/ { print $4 }' "$work/second.out")
  check "the upload reached the main program as the doubles sent" "$sent" "$arrived"
fi
check "after disable the core program is unmapped" "none" "$(mapped_port 395183)"
check "after disable the abort program is unmapped" "none" "$(mapped_port 395184)"

# Without rpcbind the host refuses to start, with the one line, and listens nowhere.
kill "$rpcbind_pid"
wait "$rpcbind_pid" 2>/dev/null
rpcbind_pid=""
if start_host alone; then
  check "a host without rpcbind fails" "exit 1" "ready"
else
  wait "$host_pid" 2>/dev/null
  status=$?
  host_pid=""
  exec 3>&-
  check "a host without rpcbind exits with 1" "1" "$status"
  check "its one line" "no portmapper runs: start rpcbind" "$(cat "$work/alone.err")"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
