#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb: the home window after the two
# demo packets were imported (a conference chosen and a message shown), the
# main window's menu, the reader, the Conference Index and the reply
# editor on the demo messages, and the Progress dialog during a large import;
# and page 1 of a demo message printed (Ctrl+P, OK) through the default queue
# of a CUPS scheduler of the script's own (scripts/private-cups.sh).
# Writes docs/home.png, docs/main-window.png, docs/reader.png, docs/conference-index.png,
# docs/reply-editor.png, docs/progress.png and docs/printed-page.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

source "$root/tools/desktop.sh"
desktop_tools
build_program

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; stop_printer; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/soup" "$root/docs"
cp "$root/resources/ARCHIVER.QP" "$work/"
"$build/tools/make_qwk_packet" --out "$work/in/DEMO.QWK" --bbs QUILL --demo
"$build/tools/make_qwk_packet" --out "$work/in/RETRO.QWK" --bbs RETRO \
  --name "Retro Haven BBS" --conferences 3 --messages 25 --lines 6 --lower-case
(cd "$work" && QT_QPA_PLATFORM=offscreen "$build/quillpost" -I -Q >/dev/null 2>&1)

start_desktop :97 1024x700
start_printer

# ImageMagick's import reads the screen as it is shown. Under Xvfb, xwd -root
# shows every dialog of the program as a black rectangle, although the dialog's
# own window holds the right pixels (xwd -id shows them).
shot() { import -window root "$1"; }

(cd "$work" && exec "$build/quillpost" >/dev/null 2>&1) &
app=$!
wait_for_window QuillPost
sleep 1
xdotool search --name '^QuillPost$' windowactivate --sync >/dev/null 2>&1 || true
# Home: the Boards pane has the focus; the first board's second conference
# (Down Down), Tab to its messages, Down to the first one.
xdotool key Down Down
sleep 0.3
xdotool key Tab Down
sleep 0.8
shot "$root/docs/home.png"
xdotool key shift+Tab shift+Tab
sleep 0.3
# Messages, then its Read submenu, opened from the keyboard.
xdotool key alt+m
sleep 0.5
xdotool key Return
sleep 0.5
shot "$root/docs/main-window.png"
# Recent, the first conference, and its first message in the reader; then
# its Conference Index. The reader's title is the message's title line.
xdotool key Return
wait_for_window "Select Conference"
sleep 0.5
xdotool key Return
wait_for_window "#"
sleep 1
xdotool key n
sleep 0.5
shot "$root/docs/reader.png"
# Printed on the preselected default queue, which writes into $printed.
before="$(ls "$printed" | wc -l)"
xdotool key ctrl+p
wait_for_window "Print Message"
sleep 0.5
xdotool key Return
for _ in $(seq 300); do
  [ "$(ls "$printed" | wc -l)" -gt "$before" ] && [ -z "$(lpstat -o)" ] && break
  sleep 0.1
done
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$(ls -t "$printed"/*.pdf | head -1)" \
  "$root/docs/printed-page"
xdotool key i
wait_for_window "Conference Index"
sleep 1
xdotool key Down Down
sleep 0.5
shot "$root/docs/conference-index.png"
# Back to the list, the first message again: quoted whole (Ctrl+Q) and
# answered (R); in the editor the quote header (Alt+H), the quotes (Alt+Q)
# and a few typed words.
xdotool key Escape
sleep 0.5
xdotool key Return
wait_for_window "#"
sleep 0.5
xdotool key ctrl+q r
wait_for_window "Reply to"
sleep 0.5
xdotool key alt+h Return alt+q Return
xdotool type --delay 30 "See you there, Anna - I will bring the laptop."
sleep 0.5
shot "$root/docs/reply-editor.png"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

# A fresh data directory: the one above was left unclosed by the kill, which
# the next start would verify first.
big="$work/big"
mkdir -p "$big/in" "$big/out"
cp "$root/resources/ARCHIVER.QP" "$big/"
"$build/tools/make_qwk_packet" --out "$big/in/BIG.QWK" --bbs BIG --conferences 20 \
  --messages 500000 --lines 8
(cd "$big" && exec "$build/quillpost" -I >/dev/null 2>&1) &
app=$!
wait_for_window Progress
sleep 3
shot "$root/docs/progress.png"
wait_for_window Progress || { echo "the import ended before the shot; try more messages" >&2; exit 1; }
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "wrote docs/home.png, docs/main-window.png, docs/reader.png, docs/conference-index.png," \
  "docs/reply-editor.png, docs/progress.png and docs/printed-page.png"
