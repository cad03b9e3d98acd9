# Shared by the scripts that drive QuillPost on a virtual desktop
# (tools/screenshots.sh, tools/keyboard_walk.sh); sourced, not run.
#
#   source "$root/tools/desktop.sh"
#   desktop_tools            # installs xvfb, openbox, xdotool ... when missing
#   build_program            # $build/quillpost and $build/tools/make_qwk_packet
#                            # ($build: QP_BUILD_DIR when set, which is used as
#                            # it is, else build/ in the checkout, built here)
#   start_desktop :97 880x640
#   wait_for_window "Select Conference"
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
