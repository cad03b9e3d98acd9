#!/usr/bin/python3
# Prints what a screen reader gets from the running quillpost through AT-SPI:
# each window's objects with their role, name and place, the text of labels
# and text areas, and of a table its column titles and first rows.
#
#   /usr/bin/python3 tools/atspi_tree.py [ROWS] [TITLE]
#
# ROWS: how many rows of a table or list (4); TITLE: only the windows whose
# title starts so. Needs python3-pyatspi and the program started with
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus with the AT-SPI bus
# (tools/scale_walk.sh sets that up).
import sys
import pyatspi

MAX_ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 4
title_filter = sys.argv[2] if len(sys.argv) > 2 else None


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def ext(acc):
    try:
        c = acc.queryComponent()
        e = c.getExtents(pyatspi.DESKTOP_COORDS)
        return f"[{e.x},{e.y} {e.width}x{e.height}]"
    except Exception:
        return ""


def walk(acc, depth):
    role = acc.getRoleName()
    line = "  " * depth + f"{role} '{acc.name}' {ext(acc)}"
    txt = text_of(acc)
    if txt and role in ("label", "text", "status bar", "static"):
        line += f" text={txt[:100]!r}"
    print(line)
    if role in ("table", "tree table", "tree"):
        try:
            table = acc.queryTable()
            heads = []
            for c in range(table.nColumns):
                h = table.getColumnHeader(c)
                heads.append(h.name if h else table.getColumnDescription(c))
            print("  " * depth + f"  columns: {heads}")
            for r in range(min(MAX_ROWS, table.nRows)):
                cells = []
                for c in range(table.nColumns):
                    cell = table.getAccessibleAt(r, c)
                    cells.append(cell.name if cell else None)
                print("  " * depth + f"  row {r}: {cells}")
            print("  " * depth + f"  ({table.nRows} rows)")
            return
        except Exception as e:
            print("  " * depth + f"  (no table interface: {e})")
    if role in ("list",) and acc.childCount > MAX_ROWS:
        for i in range(MAX_ROWS):
            walk(acc.getChildAtIndex(i), depth + 1)
        print("  " * depth + f"  ({acc.childCount} items)")
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


desktop = pyatspi.Registry.getDesktop(0)
for app in desktop:
    if app is None or "quillpost" not in (app.name or "").lower():
        continue
    for win in app:
        if title_filter and not (win.name or "").startswith(title_filter):
            continue
        walk(win, 0)
