#!/usr/bin/env bash
# Fault runs of the QuillPost program from outside, on real file systems:
#   1. kill -9 at random moments of an import, an export and the quit, each
#      followed by a run to the end: every message and every reply is then
#      there exactly once (in the base, and in the reply packet);
#   2. a data directory on a small tmpfs that fills up during the import, at
#      several sizes, then grows: nothing doubled or lost once there is room;
#   3. the data directory made read-only: the run fails with exit code 2 and
#      changes nothing; made writable again, the next run finishes the work.
# The tmpfs lives in a mount namespace of this script's own (unshare), so the
# machine's mounts are never touched; without unshare parts 2 and 3 are
# skipped.
#
#   tools/fault_runs.sh [--quick] [BUILD_DIR]
#
# The full form uses a 20,000-message packet and 50 kills; --quick (what
# scripts/test.sh runs) 1,500 messages and 5 kills. BUILD_DIR (default
# build) must hold quillpost, tools/make_qwk_packet and tools/base_tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
program="$build/quillpost"
tool="$build/tools/base_tool"
maker="$build/tools/make_qwk_packet"
for f in "$program" "$tool" "$maker"; do
  [ -x "$f" ] || { echo "fault_runs: $f is missing; build it first" >&2; exit 2; }
done

messages=20000
kills=50
if [ "$quick" = 1 ]; then
  messages=1500
  kills=5
fi
seed_messages=10
replies=3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the program in data directory $1 with the remaining arguments; its
# exit code is printed, its output kept in $1.log.
run() {
  local dir="$1"
  shift
  (cd "$dir" && "$program" "$@" >>"$dir.log" 2>&1) && echo 0 || echo $?
}

value() { grep "^$2=" <<<"$1" | cut -d= -f2; }

# Checks that data directory $1 holds every message once, every reply sent
# once and in the reply packet once, and nothing left behind.
check_complete() {
  local dir="$1" what="$2" state count
  state="$("$tool" check "$dir")"
  [ "$(value "$state" messages)" = $((messages + seed_messages)) ] ||
    fail "$what: $(value "$state" messages) messages, not $((messages + seed_messages))"
  [ "$(value "$state" doubled)" = 0 ] || fail "$what: $(value "$state" doubled) messages doubled"
  [ "$(value "$state" unreadable)" = 0 ] || fail "$what: $(value "$state" unreadable) texts unreadable"
  [ "$(value "$state" outgoing)" = 0 ] || fail "$what: $(value "$state" outgoing) replies not sent"
  [ "$(value "$state" sent)" = "$replies" ] || fail "$what: $(value "$state" sent) replies sent"
  rm -rf "$dir.rep" && mkdir "$dir.rep"
  if unzip -qq -o "$dir/out/FAULT.REP" -d "$dir.rep" 2>/dev/null; then
    count="$("$tool" reply-count "$dir.rep/FAULT.MSG")"
    [ "$(value "$count" replies)" = "$replies" ] && [ "$(value "$count" distinct)" = "$replies" ] ||
      fail "$what: the reply packet holds $(value "$count" replies) replies ($(value "$count" distinct) distinct)"
  else
    fail "$what: no readable out/FAULT.REP"
  fi
  [ -z "$(ls -A "$dir/in")" ] || fail "$what: in/ still holds $(ls "$dir/in")"
  local extra
  extra="$(find "$dir" -mindepth 1 -maxdepth 1 -type d ! -name in ! -name out ! -name soup)"
  [ -z "$extra" ] || fail "$what: left behind: $extra"
}

# The data directory every run starts from: the board known (a small packet
# imported), three replies waiting, and the big packet in in/.
template="$work/template"
mkdir -p "$template/in" "$template/out" "$template/soup"
cp "$root/resources/ARCHIVER.QP" "$template/"
"$maker" --out "$template/in/FAULT.QWK" --bbs FAULT --messages "$seed_messages" \
  --first 1000000 >/dev/null
[ "$(run "$template" -I -Q)" = 0 ] || { echo "fault_runs: the seed import failed" >&2; exit 1; }
"$tool" add-replies "$template" FAULT "$replies"
"$maker" --out "$template/in/FAULT.QWK" --bbs FAULT --messages "$messages" --conferences 5 \
  >/dev/null

# How long a whole run takes: the kills fall within it.
probe="$work/probe"
cp -a "$template" "$probe"
started=$(date +%s%N)
code="$(run "$probe" -I -E -Q)"
span_ms=$((($(date +%s%N) - started) / 1000000))
[ "$code" = 0 ] || fail "an uninterrupted run ended with $code"
check_complete "$probe" "an uninterrupted run"
echo "fault_runs: a whole run takes $span_ms ms; $kills kills within it"

# 1. kill -9 anywhere.
for i in $(seq 1 "$kills"); do
  dir="$work/kill$i"
  cp -a "$template" "$dir"
  delay=$((RANDOM * (span_ms + span_ms / 5) / 32768))
  (cd "$dir" && exec "$program" -I -E -Q >>"$dir.log" 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  code="$(run "$dir" -I -E -Q)"
  [ "$code" = 0 ] || fail "kill $i (after $delay ms): the next run ended with $code"
  check_complete "$dir" "kill $i (after $delay ms)"
  rm -rf "$dir" "$dir.rep"
done

# 2. and 3. on a small file system of our own.
mkdir -p "$work/probe-mnt"
if ! unshare --mount --propagation private \
  sh -c "mount -t tmpfs -o size=1m tmpfs '$work/probe-mnt' && umount '$work/probe-mnt'" 2>/dev/null; then
  echo "fault_runs: no tmpfs of our own (unshare, mount): the full-disk and read-only runs are skipped"
else
  export program tool work messages seed_messages replies template
  unshare --mount --propagation private bash -euo pipefail -c '
    fails=0
    value() { grep "^$2=" <<<"$1" | cut -d= -f2; }
    mnt="$work/mnt"
    mkdir -p "$mnt"
    packet_kb=$(du -k "$template/in/FAULT.QWK" | cut -f1)
    base_kb=$(du -sk "$template" | cut -f1)
    # From too small for the unpacked packet to nearly enough for everything.
    for extra_kb in $((packet_kb * 2)) $((packet_kb * 4)) $((packet_kb * 8)) $((packet_kb * 14)); do
      mount -t tmpfs -o size=$((base_kb + extra_kb))k tmpfs "$mnt"
      cp -a "$template" "$mnt/data"
      code=$(cd "$mnt/data" && "$program" -I -E -Q >/dev/null 2>&1 && echo 0 || echo $?)
      state="$("$tool" check "$mnt/data")"
      if [ "$(value "$state" doubled)" != 0 ] || [ "$(value "$state" unreadable)" != 0 ]; then
        echo "FAIL: full disk at +${extra_kb} KB: $state" >&2; fails=$((fails + 1))
      fi
      if [ -e "$mnt/data/in/FAULT.QWK" ] && [ "$code" != 2 ]; then
        echo "FAIL: full disk at +${extra_kb} KB: the packet stayed but the exit code was $code" >&2
        fails=$((fails + 1))
      fi
      mount -o remount,size=512m "$mnt"
      code=$(cd "$mnt/data" && "$program" -I -E -Q >/dev/null 2>&1 && echo 0 || echo $?)
      state="$("$tool" check "$mnt/data")"
      if [ "$code" != 0 ] || [ "$(value "$state" messages)" != $((messages + seed_messages)) ] ||
         [ "$(value "$state" doubled)" != 0 ] || [ "$(value "$state" sent)" != "$replies" ]; then
        echo "FAIL: after the full disk at +${extra_kb} KB (exit $code): $state" >&2
        fails=$((fails + 1))
      fi
      umount "$mnt"
    done
    # Read-only: nothing changes, and the exit code says something failed.
    mount -t tmpfs -o size=512m tmpfs "$mnt"
    cp -a "$template" "$mnt/data"
    before=$(cd "$mnt/data" && find . -type f -exec md5sum {} + | sort)
    mount -o remount,ro "$mnt"
    code=$(cd "$mnt/data" && "$program" -I -E -Q >/dev/null 2>&1 && echo 0 || echo $?)
    after=$(cd "$mnt/data" && find . -type f -exec md5sum {} + | sort)
    [ "$before" = "$after" ] || { echo "FAIL: a read-only run changed files" >&2; fails=$((fails + 1)); }
    [ "$code" != 0 ] || { echo "FAIL: a read-only run ended with 0" >&2; fails=$((fails + 1)); }
    mount -o remount,rw "$mnt"
    code=$(cd "$mnt/data" && "$program" -I -E -Q >/dev/null 2>&1 && echo 0 || echo $?)
    state="$("$tool" check "$mnt/data")"
    if [ "$code" != 0 ] || [ "$(value "$state" messages)" != $((messages + seed_messages)) ]; then
      echo "FAIL: after the read-only run (exit $code): $state" >&2; fails=$((fails + 1))
    fi
    umount "$mnt"
    exit "$fails"
  ' || failures=$((failures + $?))
fi

if [ "$failures" -gt 0 ]; then
  echo "fault_runs: $failures failures" >&2
  exit 1
fi
echo "fault_runs: every message and every reply exactly once"
