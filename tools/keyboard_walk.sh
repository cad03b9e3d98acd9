#!/usr/bin/env bash
# Reads the demo packet at the keyboard only, as a user would, under Xvfb
# with a window manager, then prints what the program saved: every index
# record's archive option, expiry date, folder and flags, the folders, the
# filters and the reply packet's messages.
#
#   tools/keyboard_walk.sh [SHOTS_DIR]
#
# The walk: Messages > Read > Recent, the first conference; in the reader
# Ctrl+P (Tab round Print Message, Escape; Ctrl+P and Enter prints on the
# default queue), Ctrl+K, Ctrl+D and Ctrl+E on the first three messages; on
# the fourth D, then F (file in a new folder "Keepers", which checks Keep)
# and N; I for the Conference Index, Sort by number, Process, Enter back
# into the reader; N to the end of the view, End of messages continues with
# the next conference; R answers its first message (typed, saved with
# Ctrl+S); Ctrl+F adds a sender filter; Escape closes the reader and the
# conference list; Messages > Read > Outgoing, the reply read and passed
# with N, End of messages processes; File > Quit, and Yes to exporting the
# reply, which the reply packet then holds.
# SHOTS_DIR, when given, receives a screenshot of each step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
shots="${1:-}"
[ -n "$shots" ] && mkdir -p "$shots"

source "$root/tools/desktop.sh"
desktop_tools
build_program

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; stop_printer; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/soup"
cp "$root/resources/ARCHIVER.QP" "$work/"
"$build/tools/make_qwk_packet" --out "$work/in/DEMO.QWK" --bbs DEMO --conferences 4 \
  --messages 40
(cd "$work" && QT_QPA_PLATFORM=offscreen "$build/quillpost" -I -Q >/dev/null 2>&1)

start_desktop :98 1024x768
start_printer

step=0
shot() {
  step=$((step + 1))
  [ -n "$shots" ] && import -window root "$shots/$(printf %02d "$step")-$1.png"
  return 0
}
on_missing_window() { shot missing-window; }
key() {
  xdotool key --delay 150 "$@"
  sleep 0.6
}

(cd "$work" && exec "$build/quillpost" >/dev/null 2>&1) &
app=$!
wait_for_window QuillPost
sleep 1
xdotool search --name '^QuillPost$' windowactivate --sync >/dev/null 2>&1 || true

key alt+m Return Return          # Messages > Read > Recent
wait_for_window "Select Conference"
shot select-conference
key Return                       # the first conference
wait_for_window "#"
shot reader
# Print Message: Tab round its controls and Escape prints nothing; Ctrl+P
# again and Enter prints on the preselected default queue.
before="$(ls "$printed" | wc -l)"
key ctrl+p
wait_for_window "Print Message"
key Tab Tab Tab Tab Tab
shot print-message
key Escape
key ctrl+p
wait_for_window "Print Message"
key Return
for _ in $(seq 300); do
  [ "$(ls "$printed" | wc -l)" -gt "$before" ] && [ -z "$(lpstat -o)" ] && break
  sleep 0.1
done
echo "printed: $(($(ls "$printed" | wc -l) - before)) job(s); $(pdfinfo "$(ls -t "$printed"/*.pdf | head -1)" | grep Pages)"
key ctrl+k ctrl+d ctrl+e         # Keep, Discard, Expire, each moving on
key d                            # Discard checked on the fourth ...
key f                            # ... then filed, which checks Keep
wait_for_window "Folder Selection"
key alt+n
wait_for_window "Enter new folder description"
xdotool type --delay 60 "Keepers"
shot folder-description
key Return                       # the new folder, selected
shot folder-selection
key Return                       # filed
key n                            # the next move keeps Keep
key i                            # the Conference Index
wait_for_window "Conference Index"
shot index
key alt+s                        # Sort Options
wait_for_window "Sort Options"
shot sort-options
key Return
key alt+p                        # Process: the marked messages leave the view
shot processed
key Return                       # read the selected message
wait_for_window "#"
for _ in $(seq 12); do           # to the end of the view
  xwininfo -root -tree 2>/dev/null | grep -F '"End of messages"' >/dev/null && break
  key n
done
wait_for_window "End of messages"
shot end-of-messages
key Return                       # process and continue
wait_for_window "#"
shot next-conference
key r                            # Respond: the reply editor
wait_for_window "Reply to"
xdotool type --delay 40 "Thanks for the note."
shot reply-editor
key ctrl+s                       # saved as an outgoing message
key ctrl+f                       # Add filter: the sender
wait_for_window "Add filter"
shot add-filter
key Return
key Escape                       # Escape closes the reader
shot back-in-list
key Escape                       # the conference list
key alt+m Return Down Down Return  # Messages > Read > Outgoing
wait_for_window "Select Conference"
key Return
wait_for_window "#"
shot outgoing-reply
key n                            # passed: its mark stays as it was
wait_for_window "End of messages"
key Return                       # processed; the reply is still to be sent
key Escape                       # the conference list
key alt+f q                      # File > Quit
wait_for_window "Exit Quillpost"
shot export-question
key alt+y                        # export the outgoing reply
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot still-open
  echo "the program did not end" >&2
  exit 1
fi

python3 - "$work" <<'EOF'
import struct, sys, os
d = sys.argv[1]
def date(v):
    if v == 0: return "-"
    hi, lo = v >> 16, v & 0xFFFF
    return "%04d-%02d-%02d %02d:%02d" % (hi // 512 + 1980, (hi // 32) % 16, hi % 32, lo // 2048, (lo // 32) % 64)
names = {0: "Private", 1: "InFolder", 2: "Chronicle", 3: "Deleted", 5: "Archived", 6: "Outgoing"}
data = open(os.path.join(d, "MSGIDX.DAT"), "rb").read()
print("conf  number  option  expiry            folder  flags")
for at in range(0, len(data) - len(data) % 512, 512):
    r = data[at:at + 512]
    conf, number, folder = struct.unpack_from("<iii", r, 9)
    flags, option = struct.unpack_from("<HH", r, 346)
    expiry, = struct.unpack_from("<I", r, 362)
    shown = ",".join(n for b, n in names.items() if flags & (1 << b))
    print("%4d  %6d  %6d  %-16s  %6d  %s" % (conf, number, option, date(expiry), folder, shown))
folders = open(os.path.join(d, "FOLDERS.QP"), "rb").read() if os.path.exists(os.path.join(d, "FOLDERS.QP")) else b""
for at in range(0, len(folders), 69):
    n = folders[at]
    print("folder %d: %s" % (struct.unpack_from("<i", folders, at + 65)[0], folders[at + 1:at + 1 + n].decode("cp437")))
import subprocess
rep = os.path.join(d, "out", "DEMO.REP")
if os.path.exists(rep):
    msg = subprocess.run(["unzip", "-p", rep, "DEMO.MSG"], capture_output=True).stdout
    # The blocks after the packet's first: each message's header, then its
    # text with the QWK line end (0xE3).
    for block in range(128, len(msg), 128):
        shown = msg[block:block + 128].replace(b"\xe3", b"|").replace(b"\0", b" ")
        shown = "".join(c if c.isprintable() else "." for c in shown.decode("cp437")).rstrip()
        print("reply packet: " + shown)
filters = os.path.join(d, "FILTERS.QP")
if os.path.exists(filters):
    for line in open(filters, "rb").read().decode("cp437").splitlines():
        print("filter: " + line)
EOF
