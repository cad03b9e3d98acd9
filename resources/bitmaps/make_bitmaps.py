#!/usr/bin/env python3
"""Draws the program's bitmaps and writes them as PNG files beside this script.

    python3 resources/bitmaps/make_bitmaps.py

810 to 820 are the pictures of the reader's buttons (24 by 24 pixels), 901 the
start-up logo (240 by 160). Bitmap ids are the program's resource numbers: the
dialog templates and the logo window name them, never renumber them.

Only the Python standard library is used: shapes are filled with 4 by 4
samples per pixel for smooth edges, and the PNG is written with zlib.
"""

import math
import os
import struct
import zlib

SAMPLES = 4  # per pixel and direction


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        # Premultiplied-free RGBA in floats, 0..1.
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, polygons, colour):
        """Fills the union of `polygons` (lists of (x, y), non-zero winding)."""
        xs = [x for poly in polygons for x, _ in poly]
        ys = [y for poly in polygons for _, y in poly]
        x0 = max(0, int(math.floor(min(xs))))
        x1 = min(self.width - 1, int(math.ceil(max(xs))))
        y0 = max(0, int(math.floor(min(ys))))
        y1 = min(self.height - 1, int(math.ceil(max(ys))))
        edges = []
        for poly in polygons:
            for i, a in enumerate(poly):
                b = poly[(i + 1) % len(poly)]
                if a[1] != b[1]:
                    edges.append((a, b))
        step = 1.0 / SAMPLES
        for py in range(y0, y1 + 1):
            # Coverage of each pixel of this row, from the crossings of each sample row.
            cover = [0] * (x1 - x0 + 1)
            for sy in range(SAMPLES):
                y = py + (sy + 0.5) * step
                crossings = []
                for (ax, ay), (bx, by) in edges:
                    if (ay <= y < by) or (by <= y < ay):
                        x = ax + (y - ay) * (bx - ax) / (by - ay)
                        crossings.append((x, 1 if by > ay else -1))
                crossings.sort()
                winding = 0
                for i, (x, d) in enumerate(crossings):
                    winding += d
                    if winding == 0 or i + 1 == len(crossings):
                        continue
                    start, end = x, crossings[i + 1][0]
                    for px in range(x0, x1 + 1):
                        for sx in range(SAMPLES):
                            xx = px + (sx + 0.5) * step
                            if start <= xx < end:
                                cover[px - x0] += 1
            total = SAMPLES * SAMPLES
            for px in range(x0, x1 + 1):
                c = min(cover[px - x0], total)
                if c:
                    self._blend(px, py, colour, c / total)

    def _blend(self, x, y, colour, coverage):
        r, g, b = (v / 255.0 for v in colour[:3])
        a = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * coverage
        p = self.pixels[y * self.width + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, v in enumerate((r, g, b)):
            p[i] = (v * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def png(self):
        rows = []
        for y in range(self.height):
            row = bytearray([0])  # filter: none
            for x in range(self.width):
                p = self.pixels[y * self.width + x]
                row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
            rows.append(bytes(row))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# ---- shapes ----------------------------------------------------------------------


def rect(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def ellipse(cx, cy, rx, ry, n=48):
    return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n))
            for i in range(n)]


def ring(cx, cy, rx, ry, width):
    """An ellipse's outline: the outer ellipse and the inner one wound backwards."""
    return [ellipse(cx, cy, rx, ry), list(reversed(ellipse(cx, cy, rx - width, ry - width)))]


def segment(a, b, width):
    """A straight stroke from a to b with square ends."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(a[0] + nx, a[1] + ny), (b[0] + nx, b[1] + ny), (b[0] - nx, b[1] - ny),
            (a[0] - nx, a[1] - ny)]


def polyline(points, width):
    shapes = [segment(points[i], points[i + 1], width) for i in range(len(points) - 1)]
    shapes += [ellipse(x, y, width / 2, width / 2, 16) for x, y in points[1:-1]]
    return shapes


def arc(cx, cy, r, start_deg, end_deg, n=24):
    return [(cx + r * math.cos(math.radians(start_deg + (end_deg - start_deg) * i / n)),
             cy + r * math.sin(math.radians(start_deg + (end_deg - start_deg) * i / n)))
            for i in range(n + 1)]


def outlined(canvas, polygon, fill, outline, width=1.0):
    """Fills a convex-enough polygon and draws its outline."""
    canvas.fill([polygon], fill)
    canvas.fill(polyline(polygon + [polygon[0]], width), outline)


# ---- colours ---------------------------------------------------------------------

INK = (40, 44, 52)
BLUE = (52, 101, 164)
LIGHT_BLUE = (114, 159, 207)
GREEN = (78, 154, 6)
PAPER = (250, 248, 240)
GREY = (136, 138, 133)
DARK_GREY = (85, 87, 83)
YELLOW = (237, 212, 0)
FOLDER = (233, 185, 110)
FOLDER_DARK = (193, 125, 17)

# ---- the reader's buttons (24 by 24) --------------------------------------------


def arrow(canvas, direction, x_shift=0.0, colour=BLUE):
    """A solid arrow head with a shaft, pointing right (1) or left (-1)."""
    def at(x, y):
        return (12 + direction * (x - 12) + x_shift, y)

    shape = [at(4, 9), at(12, 9), at(12, 4), at(20, 12), at(12, 20), at(12, 15), at(4, 15)]
    outlined(canvas, shape, colour, INK)


def chevrons(canvas, direction):
    """Two arrow heads one after the other: a jump over a whole thread."""
    for shift in (-4.5, 3.5):
        head = [(8, 4), (16, 12), (8, 20)]
        pts = [(12 + direction * (x - 12) + shift, y) for x, y in head]
        outlined(canvas, pts, BLUE, INK)


def sheet(canvas, x, y, w, h, lines=True):
    fold = min(w, h) * 0.3
    shape = [(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)]
    outlined(canvas, shape, PAPER, INK)
    canvas.fill([[(x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)]], GREY)
    if lines:
        for i in range(1, 4):
            ly = y + h * (0.2 + 0.2 * i)
            if ly < y + h - 2:
                canvas.fill([rect(x + 2.5, ly, w - 5, 1)], GREY)


def draw_next_message(c):
    arrow(c, 1)


def draw_previous_message(c):
    arrow(c, -1)


def draw_previous_thread(c):
    chevrons(c, -1)


def draw_next_thread(c):
    chevrons(c, 1)


def draw_respond(c):
    # A bent arrow turning back to the left: the answer goes back to the sender.
    c.fill(polyline([(8, 7.5)] + arc(12, 14, 6.5, -90, 90) + [(8, 20.5)], 3.2), GREEN)
    head = [(3, 7.5), (10, 2), (10, 13)]
    outlined(c, head, GREEN, INK, 0.8)


def draw_new_message(c):
    sheet(c, 3, 2, 14, 19)
    # A plus in the lower right corner.
    c.fill([rect(14, 11.5, 3.5, 11), rect(10.3, 15.25, 11, 3.5)], INK)
    c.fill([rect(14.75, 12.25, 2, 9.5), rect(11, 16, 9.5, 2)], GREEN)


def draw_index(c):
    # A list: bullets and lines.
    outlined(c, rect(2.5, 2.5, 19, 19), PAPER, INK)
    for i in range(4):
        y = 5.5 + i * 4
        c.fill([ellipse(6, y + 0.75, 1.3, 1.3, 12)], BLUE)
        c.fill([rect(9, y, 10, 1.5)], DARK_GREY)


def draw_conference_list(c):
    # Three cards, stacked: the conferences of a board.
    for i, colour in enumerate((LIGHT_BLUE, YELLOW, GREEN)):
        x, y = 2.5 + i * 3, 3.5 + i * 4
        outlined(c, rect(x, y, 15, 10), colour, INK)
        c.fill([rect(x + 2, y + 2.5, 8, 1.3)], INK)


def draw_file_in_folder(c):
    back = [(2, 7), (2, 4), (9, 4), (11, 7), (22, 7), (22, 20), (2, 20)]
    outlined(c, back, FOLDER_DARK, INK)
    sheet(c, 6, 2, 11, 12, lines=False)
    front = [(2, 10), (22, 10), (21, 20), (3, 20)]
    outlined(c, front, FOLDER, INK)


def draw_print(c):
    sheet(c, 6, 1.5, 12, 8, lines=False)
    outlined(c, [(2.5, 8.5), (21.5, 8.5), (21.5, 17.5), (2.5, 17.5)], GREY, INK)
    c.fill([ellipse(18.5, 11, 1, 1, 12)], GREEN)
    outlined(c, rect(6, 14, 12, 8.5), PAPER, INK)
    for y in (16.5, 19):
        c.fill([rect(8, y, 8, 1)], DARK_GREY)


def draw_launch_browser(c):
    # A globe: a blue disc with its meridians and parallels.
    outlined(c, ellipse(12, 12, 9.5, 9.5), LIGHT_BLUE, INK)
    c.fill(ring(12, 12, 4.5, 9.5, 1.2), BLUE)
    c.fill([rect(11.4, 2.5, 1.2, 19)], BLUE)
    c.fill([rect(2.5, 11.4, 19, 1.2)], BLUE)
    for y in (7, 17):
        half = math.sqrt(max(0.0, 9.5 ** 2 - (y - 12) ** 2)) - 0.8
        c.fill([rect(12 - half, y - 0.5, 2 * half, 1)], BLUE)


BUTTONS = [
    (810, draw_next_message),
    (811, draw_previous_message),
    (812, draw_previous_thread),
    (813, draw_next_thread),
    (814, draw_respond),
    (815, draw_new_message),
    (816, draw_index),
    (817, draw_conference_list),
    (818, draw_file_in_folder),
    (819, draw_print),
    (820, draw_launch_browser),
]

# ---- the logo (240 by 160) ------------------------------------------------------

# Capitals and small letters of the program's name in a 5 by 7 grid; "#" is ink.
GLYPHS = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."],
}


def text(canvas, word, x, y, cell, colour):
    for ch in word:
        for row, line in enumerate(GLYPHS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    canvas.fill([rect(x + col * cell, y + row * cell, cell, cell)], colour)
        x += 6 * cell


def draw_logo(c):
    w, h = c.width, c.height
    # A sky from deep to light blue, row by row.
    for y in range(h):
        t = y / (h - 1)
        colour = tuple(int(a + (b - a) * t) for a, b in zip((24, 48, 96), (70, 120, 180)))
        c.fill([rect(0, y, w, 1)], colour)
    # A sheet of paper with lines of text.
    sheet_x, sheet_y, sheet_w, sheet_h = 36, 22, 96, 88
    outlined(c, rect(sheet_x, sheet_y, sheet_w, sheet_h), PAPER, INK, 1.5)
    for i in range(1, 7):
        y = sheet_y + sheet_h * i / 7.5
        length = sheet_w * (0.8 if i % 3 else 0.5)
        c.fill([rect(sheet_x + 10, y, length - 10, 2)], GREY)
    # The quill: a long feather from the upper right down to its nib on the sheet.
    nib = (112, 96)
    tip = (212, 10)
    vane_a = [nib, (150, 46), (188, 18), tip, (196, 34), (162, 66), (122, 94)]
    c.fill([vane_a], (235, 235, 255))
    c.fill(polyline([vane_a[i] for i in range(len(vane_a))] + [nib], 1.2), (200, 200, 230))
    c.fill([segment((nib[0] + 4, nib[1] - 3), (204, 20), 2.0)], (150, 150, 190))
    c.fill([[(nib[0] - 6, nib[1] + 8), (nib[0] + 2, nib[1] - 4), (nib[0] + 8, nib[1] + 1)]], INK)
    # The name beneath.
    cell = 3
    word = "QuillPost"
    text_w = (6 * len(word) - 1) * cell
    text(c, word, (w - text_w) / 2, h - 7 * cell - 12, cell, (255, 255, 255))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = [(i, draw, 24, 24) for i, draw in BUTTONS] + [(901, draw_logo, 240, 160)]
    for bitmap_id, draw, width, height in pictures:
        canvas = Canvas(width, height)
        draw(canvas)
        with open(os.path.join(here, "%d.png" % bitmap_id), "wb") as f:
            f.write(canvas.png())


if __name__ == "__main__":
    main()
