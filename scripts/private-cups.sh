#!/usr/bin/env bash
# A CUPS scheduler of the tests' own, so that printing tests never touch the
# machine's printers, its default queue or its system configuration.
#
#   scripts/private-cups.sh start DIR     # starts it; prints the socket path
#   CUPS_SERVER=DIR/cups.sock lp ...      # what a test does
#   scripts/private-cups.sh stop DIR
#
# Everything lives under DIR: its configuration (etc/), spool, cache, state,
# logs (log/error_log tells why a job failed) and the domain socket
# DIR/cups.sock, its only way in (no network port). Clients reach it with
# CUPS_SERVER=DIR/cups.sock; CUPS_SERVERROOT=DIR/conf keeps them from reading
# the machine's client.conf and lpoptions too.
#
# Its one queue, QuillPostPDF, is its default queue: a PDF printer without
# margins on A4 (or Letter) paper. CUPS's own pdftopdf filter prepares each
# job (page ranges, copies) and a small backend writes the result, still a
# PDF whose text pdftotext reads back, to DIR/printed/job_<job id>.pdf.
#
# The scheduler runs as the user who starts it (root included: filters then
# run as the unprivileged user "lp", the backend as root). Starting again
# restarts it; stop ends only the scheduler started for DIR. Needs the cups
# packages (cupsd, the pdftopdf filter) and cups-client (lpstat).
set -euo pipefail
umask 022

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
socket=$dir/cups.sock
pidfile=$dir/cupsd.pid
queue=QuillPostPDF

export CUPS_SERVER=$socket CUPS_SERVERROOT=$dir/conf TMPDIR=$dir/spool/tmp

stop() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  # Only the scheduler this script started, not a process that took its pid.
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "-c $dir/conf/cupsd.conf"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile" "$socket"
}

# lpstat -r answers 0 either way; its words tell.
running() { lpstat -r 2>/dev/null | grep -q "is running"; }

start() {
  # A domain socket's path has room for 107 bytes.
  if [ ${#socket} -gt 100 ]; then
    echo "$0: the socket path $socket is too long; use a shorter directory" >&2
    exit 1
  fi
  stop
  rm -rf "$dir/conf" "$dir/bin" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/printed"
  mkdir -p "$dir/conf/ppd" "$dir/conf/ssl" "$dir/bin/backend" "$dir/spool/tmp" "$dir/cache" \
    "$dir/state" "$dir/log" "$dir/printed"

  local user group
  user=$(id -un)
  group=$(id -gn)
  if [ "$(id -u)" -eq 0 ]; then
    # Filters run as lp: they must reach the spool and the queue's PPD.
    user=lp
    group=lp
    if ! setpriv --reuid=lp --regid=lp --clear-groups test -x "$dir/conf"; then
      echo "$0: the user lp cannot reach $dir, which CUPS's filters need; use a directory" \
        "whose parents everyone may enter" >&2
      exit 1
    fi
  fi

  # The programs CUPS runs, the system's own, but the backends only ours.
  local libdir=/usr/lib/cups
  for d in cgi-bin daemon driver filter monitor notifier; do
    [ -e "$libdir/$d" ] && ln -s "$libdir/$d" "$dir/bin/$d"
  done
  # Writes the job's PDF (standard input, or the file CUPS names) into the
  # directory of its device URI, quillpost-pdf:/DIR, as job_<id>.pdf.
  cat >"$dir/bin/backend/quillpost-pdf" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'file quillpost-pdf "Unknown" "QuillPost test PDF printer"'
  exit 0
fi
out=${DEVICE_URI#quillpost-pdf:}
tmp="$out/.job_$1.pdf"
if [ $# -ge 6 ]; then cat -- "$6"; else cat; fi >"$tmp" || exit 1
chmod 0644 "$tmp" && mv -f -- "$tmp" "$out/job_$1.pdf" || exit 1
echo "INFO: printed into $out/job_$1.pdf" >&2
EOF
  # Mode 0700: CUPS runs it as the scheduler's own user, root too, so that it
  # may write wherever the scheduler may.
  chmod 0700 "$dir/bin/backend/quillpost-pdf"

  # A printer whose language is PDF: CUPS hands it pdftopdf's output.
  cat >"$dir/conf/quillpost-pdf.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QPPDF.PPD"
*Manufacturer: "QuillPost"
*Product: "(QuillPost test PDF printer)"
*ModelName: "QuillPost test PDF printer"
*ShortNickName: "QuillPost test PDF printer"
*NickName: "QuillPost test PDF printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"

*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize

*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion

*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"

*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
EOF

  cat >"$dir/conf/cups-files.conf" <<EOF
ServerRoot $dir/conf
ServerBin $dir/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerKeychain $dir/conf/ssl
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User $user
Group $group
SystemGroup $(id -gn)
FileDevice No
Printcap $dir/state/printcap
EOF
  # The one queue, the scheduler's default, read by it at start from its own
  # ServerRoot (DIR/conf): no command changes any scheduler's default.
  mkdir -p "$dir/conf/ppd"
  cp "$dir/conf/quillpost-pdf.ppd" "$dir/conf/ppd/$queue.ppd"
  cat >"$dir/conf/printers.conf" <<EOF
<DefaultPrinter $queue>
Info QuillPost PDF queue
DeviceURI quillpost-pdf:$dir/printed
State Idle
Accepting Yes
Shared No
</DefaultPrinter>
EOF
  # Anyone who can reach the socket may do anything: the socket is only
  # reachable through DIR.
  cat >"$dir/conf/cupsd.conf" <<EOF
LogLevel info
Listen $socket
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

  # Kept off the machine's D-Bus: no notices, no colour profiles for the
  # queue in the desktop's colour manager.
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/no-system-bus \
    cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
    </dev/null >>"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 100); do
    running && break
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  if ! running; then
    echo "$0: the scheduler did not start; see $dir/log/" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop
    exit 1
  fi

  echo "$socket"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
