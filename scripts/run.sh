#!/usr/bin/env bash
# Builds QuillPost and starts it in its data directory: $QUILLPOST_DATA, or
# data/ of the checkout, which is seeded on first use with ARCHIVER.QP and two
# demo QWK packets so that the first start offers to import them.
# Arguments are passed on: scripts/run.sh -I -Q imports and quits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_TESTS=OFF \
  -DQP_BENCH=OFF >/dev/null
cmake --build "$root/build" -j "$jobs" --target quillpost make_qwk_packet >/dev/null

data="${QUILLPOST_DATA:-$root/data}"
mkdir -p "$data"
if [ -z "${QUILLPOST_DATA:-}" ] && [ ! -e "$data/.seeded" ]; then
  mkdir -p "$data/in" "$data/out" "$data/soup"
  cp "$root/resources/ARCHIVER.QP" "$data/ARCHIVER.QP"
  "$root/build/tools/make_qwk_packet" --out "$data/in/DEMO.QWK" --bbs DEMO --demo
  "$root/build/tools/make_qwk_packet" --out "$data/in/RETRO.QWK" --bbs RETRO \
    --name "Retro Haven BBS" --conferences 3 --messages 25 --lines 6 --lower-case
  touch "$data/.seeded"
fi

cd "$data"
exec "$root/build/quillpost" "$@"
