#!/usr/bin/env bash
# Drives QuillPost at the keyboard under Xvfb at QT_SCALE_FACTOR=2 and reads
# back through AT-SPI what its windows show; checks that every window fits
# the screen.
#
#   tools/scale_walk.sh [OUT_DIR] [SCREEN]      # SCREEN: 1366x768 (default)
#
# The walk, on the two demo packets: No to "You've got mail!", Ctrl+I imports
# them; Ctrl+F asks for the board (Select BBS, with the boards' names) and
# opens Search, Escape; Messages > Read > Recent, the first conference, the
# reader; Ctrl+Q quotes the message (the note under the text), and the note
# goes again; I opens the Conference Index (its columns), Enter reads; Escape
# twice back to the main window; Ctrl+N writes a new message, saved with
# Ctrl+S; Ctrl+E exports it into out/; Ctrl+Q quits. OUT_DIR (a new
# temporary directory when not given) receives a screenshot of each step,
# the AT-SPI trees (*.txt) and windows.txt, every window's frame.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$(mktemp -d)}"
screen="${2:-1366x768}"
mkdir -p "$out"

source "$root/tools/desktop.sh"
desktop_tools
build_program

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID"; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/soup"
cp "$root/resources/ARCHIVER.QP" "$work/"
"$build/tools/make_qwk_packet" --out "$work/in/DEMO.QWK" --bbs DEMO --demo >/dev/null
"$build/tools/make_qwk_packet" --out "$work/in/RETRO.QWK" --bbs RETRO --conferences 3 \
  --messages 30 >/dev/null

start_desktop :96 "$screen"
# A session bus of our own with the accessibility bus on it.
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
sleep 1

step=0
shot() {
  step=$((step + 1))
  import -window root "$out/$(printf %02d "$step")-$1.png"
}
key() {
  xdotool key --delay 150 "$@"
  sleep 1
}
tree() { /usr/bin/python3 "$root/tools/atspi_tree.py" "$2" "$3" >"$out/$1.txt" 2>&1 || true; }
frames() { xwininfo -root -tree | grep -F ': ("quillpost"' >>"$out/windows.txt" || true; }
main_window() { xdotool search --name '^QuillPost$' windowactivate --sync >/dev/null 2>&1 || true; }

(cd "$work" && QT_SCALE_FACTOR=2 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  exec "$build/quillpost" >"$out/quillpost.log" 2>&1) &
app=$!
wait_for_window QuillPost
sleep 2
main_window
wait_for_window "You've got mail" && key alt+n
main_window
key ctrl+i
for _ in $(seq 100); do [ -z "$(ls "$work/in")" ] && break; sleep 0.2; done
echo "Ctrl+I: in/ holds \"$(ls "$work/in" | tr '\n' ' ')\" after the import"
sleep 2
shot imported
frames

key ctrl+f
wait_for_window "Select BBS"
shot select-bbs
tree select-bbs 6 "Select BBS"
frames
key Return
wait_for_window Search
shot search
frames
key Escape

key alt+m Return Return
wait_for_window "Select Conference"
shot select-conference
frames
key Return
wait_for_window "#"
sleep 1
frames
key ctrl+q
shot reader-quoted
tree reader-quoted 4 "#"
sleep 5
tree reader-later 4 "#"
key i
wait_for_window "Conference Index"
sleep 1
shot conference-index
tree conference-index 5 "Conference Index"
frames
key Return
wait_for_window "#"
key Escape
sleep 1
key Escape

main_window
key ctrl+n
wait_for_window "New message"
frames
key alt+u
xdotool type --delay 80 "Typed at the keyboard"
key Tab Tab Tab
xdotool type --delay 80 "A new message."
shot new-message
key ctrl+s
sleep 2
main_window
key ctrl+e
sleep 4
echo "Ctrl+E: out/ holds \"$(ls "$work/out" | tr '\n' ' ')\""
main_window
key ctrl+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app" 2>/dev/null && echo "Ctrl+Q: QuillPost is still running" || echo "Ctrl+Q: QuillPost has ended"
echo "Note: $(grep -ho "label 'Quoted[^']*'" "$out/reader-quoted.txt" || echo none);" \
  "after 5 s: $(grep -ho "label 'Quoted[^']*'" "$out/reader-later.txt" || echo gone)"
echo "Conference Index $(grep -h "columns:\|row 0:" "$out/conference-index.txt" | sed 's/^ *//' |
  tr '\n' ' ' || true)"
echo "Select BBS: $(grep -h "list item" "$out/select-bbs.txt" | sed "s/^ *list item //; s/ \[.*//" | tr '\n' ' ')"
echo "written to $out"
