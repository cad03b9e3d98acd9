# Shared by the scripts that drive QuillPost on a virtual desktop
# (tools/screenshots.sh, tools/keyboard_walk.sh); sourced, not run.
#
#   source "$root/tools/desktop.sh"
#   desktop_tools            # installs xvfb, openbox, xdotool ... when missing
#   build_program            # $build/quillpost and $build/tools/make_qwk_packet
#                            # ($build: QP_BUILD_DIR when set, which is used as
#                            # it is, else build/ in the checkout, built here)
#   start_desktop :97 880x640
#   start_printer            # a CUPS scheduler of our own; jobs land in $printed
#   wait_for_window "Select Conference"
#   stop_printer             # in the EXIT trap
#
# Needs $root (the checkout). A script may define on_missing_window, which
# runs when wait_for_window gives up.

desktop_tools() {
  local need=() p
  for p in xvfb x11-utils imagemagick openbox xdotool; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
  fi
}

build_program() {
  if [ -n "${QP_BUILD_DIR:-}" ]; then
    build="$QP_BUILD_DIR"
    return 0
  fi
  build="$root/build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_TESTS=OFF \
    -DQP_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quillpost make_qwk_packet >/dev/null
}

# Xvfb on display $1 with a screen of $2 pixels, and a window manager that
# draws the frames and title bars a desktop shows.
start_desktop() {
  export DISPLAY="$1"
  Xvfb "$DISPLAY" -screen 0 "$2x24" >/dev/null 2>&1 &
  sleep 1
  openbox >/dev/null 2>&1 &
  sleep 1
}

# A CUPS scheduler of the scripts' own (scripts/private-cups.sh), never the
# machine's, for the programs started after this: its default queue writes
# each job into $printed as a PDF.
start_printer() {
  cups_dir="$root/build/cups"
  "$root/scripts/private-cups.sh" start "$cups_dir" >/dev/null
  export CUPS_SERVER="$cups_dir/cups.sock" CUPS_SERVERROOT="$cups_dir/conf"
  printed="$cups_dir/printed"
}

stop_printer() {
  if [ -n "${cups_dir:-}" ]; then "$root/scripts/private-cups.sh" stop "$cups_dir"; fi
}

# Waits up to 20 s for a top-level window whose title starts with $1.
wait_for_window() {
  for _ in $(seq 200); do
    # grep reads the whole list: with -q, xwininfo could die of SIGPIPE and
    # pipefail would make a found window look missing.
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1" | grep -F ': ("quillpost"' >/dev/null &&
      return 0
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  if declare -F on_missing_window >/dev/null; then on_missing_window; fi
  return 1
}
