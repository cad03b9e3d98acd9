#!/usr/bin/env bash
# Makes the machine ready for the printing tests: a CUPS scheduler running,
# and a queue "QuillPostPDF" (the default queue) that prints into PDF files
# through cups-pdf, in a known directory (the Out line of cups-pdf.conf),
# each file named after its job ("job_12-...pdf").
# Safe to run again. Needs cups, cups-client and printer-driver-cups-pdf.
set -euo pipefail

queue=QuillPostPDF
out=/var/spool/cups-pdf/quillpost
conf=/etc/cups/cups-pdf.conf
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Every job's file in one directory, named with its job number first.
if ! grep -qx "Out $out" "$conf" || ! grep -qx "Label 1" "$conf"; then
  $sudo sed -i -e '/^Out /d' -e '/^Label /d' "$conf"
  printf 'Out %s\nLabel 1\n' "$out" | $sudo tee -a "$conf" >/dev/null
fi
$sudo mkdir -p "$out"

# lpstat -r answers 0 either way; its words tell.
running() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! running; then
  # No init system here (a container, a fresh CI machine): start the
  # scheduler itself; it puts itself in the background.
  $sudo mkdir -p /run/cups
  $sudo cupsd
  for _ in $(seq 1 100); do
    running && break
    sleep 0.1
  done
  running || { echo "cupsd did not start" >&2; exit 1; }
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  $sudo lpadmin -p "$queue" -v cups-pdf:/ -P "$ppd" -D "QuillPost PDF queue" -E
fi
# Through pdftocairo the text of the printed PDF stays readable (pdftotext);
# Ghostscript's way loses which glyph is which character.
$sudo lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo
# Tests may have left it stopped or rejecting.
$sudo cupsenable "$queue"
$sudo cupsaccept "$queue"
$sudo lpadmin -d "$queue"
