#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb: the main window after the demo
# packets were imported, and the Progress dialog during a large import.
# Writes docs/main-window.png and docs/progress.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

need=()
for p in xvfb x11-apps imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_TESTS=OFF \
  -DQP_BENCH=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target quillpost make_qwk_packet >/dev/null

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/soup" "$root/docs"
cp "$root/resources/ARCHIVER.QP" "$work/"
"$root/build/src/qwk/make_qwk_packet" --out "$work/in/DEMO.QWK" --bbs DEMO --conferences 4 --messages 40
(cd "$work" && QT_QPA_PLATFORM=offscreen "$root/build/quillpost" -I -Q >/dev/null 2>&1)

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1024x700x24 >/dev/null 2>&1 &
sleep 1

shot() { xwd -root -silent | convert xwd:- "$1"; }

(cd "$work" && "$root/build/quillpost" >/dev/null 2>&1) &
sleep 3
shot "$root/docs/main-window.png"
kill %2 2>/dev/null || true
wait %2 2>/dev/null || true

"$root/build/src/qwk/make_qwk_packet" --out "$work/in/BIG.QWK" --bbs BIG --conferences 20 \
  --messages 40000 --lines 20
(cd "$work" && "$root/build/quillpost" -I >/dev/null 2>&1) &
sleep 4
shot "$root/docs/progress.png"
echo "wrote docs/main-window.png and docs/progress.png"
