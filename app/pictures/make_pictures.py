#!/usr/bin/env python3
"""Draws the program's icon and the two button pictures as PNG files beside this script, and in
../desktop/ the icon as SVG and as PNG in the other sizes of the desktop's icon theme.

Run it again after changing a drawing; the files are committed, so the build needs no Python.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
        # Every filled rectangle in drawing order, clipped to the canvas, for the SVG.
        self.rects = []

    def put(self, x, y, colour):
        self.rect(x, y, x, y, colour)

    def rect(self, left, top, right, bottom, colour):
        """Fills the pixels from (left, top) to (right, bottom), both inclusive."""
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width - 1), min(bottom, self.height - 1)
        if left > right or top > bottom:
            return
        self.rects.append((left, top, right - left + 1, bottom - top + 1, colour))
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.pixels[y][x] = colour

    def frame(self, left, top, right, bottom, colour):
        self.rect(left, top, right, top, colour)
        self.rect(left, bottom, right, bottom, colour)
        self.rect(left, top, left, bottom, colour)
        self.rect(right, top, right, bottom, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            self.rect(x, y, x + width - 1, y + width - 1, colour)

    def scaled(self, factor):
        """The same picture with every pixel drawn as a factor x factor block."""
        big = Canvas(self.width * factor, self.height * factor)
        for y in range(big.height):
            big.pixels[y] = [p for p in self.pixels[y // factor] for _ in range(factor)]
        return big

    def reduced(self, factor):
        """The picture a factor smaller, each pixel the mean of a factor x factor block weighted
        by its opacity: what a renderer of the SVG gives at that size."""
        small = Canvas(self.width // factor, self.height // factor)
        for y in range(small.height):
            for x in range(small.width):
                block = [self.pixels[y * factor + j][x * factor + i]
                         for j in range(factor) for i in range(factor)]
                alpha = sum(p[3] for p in block)
                if alpha == 0:
                    continue
                colour = [round(sum(p[c] * p[3] for p in block) / alpha) for c in range(3)]
                small.pixels[y][x] = (*colour, round(alpha / len(block)))
        return small

    def svg(self):
        """The rectangles as an SVG picture of the canvas's size, which scales to any size."""
        lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" '
                 f'height="{self.height}" viewBox="0 0 {self.width} {self.height}" '
                 'shape-rendering="crispEdges">']
        for x, y, w, h, (r, g, b, a) in self.rects:
            opacity = "" if a == 255 else f' fill-opacity="{a / 255:.3f}"'
            lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" '
                         f'fill="#{r:02x}{g:02x}{b:02x}"{opacity}/>')
        return "\n".join(lines) + "\n</svg>\n"

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row)
                       for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


TEAL = (0, 128, 128, 255)
DARK_TEAL = (0, 80, 80, 255)
MAGENTA = (255, 0, 255, 255)
DARK_MAGENTA = (150, 0, 150, 255)
WHITE = (255, 255, 255, 255)
YELLOW = (255, 220, 60, 255)
NAVY = (30, 60, 140, 255)
DARK_NAVY = (15, 30, 80, 255)
GREY = (190, 190, 200, 255)
DARK_GREY = (90, 90, 100, 255)
FOLDER = (240, 196, 70, 255)
FOLDER_LIGHT = (255, 226, 130, 255)
FOLDER_DARK = (150, 105, 20, 255)


def icon():
    """The playfield in small: the magenta agent heading for the white target."""
    c = Canvas(32, 32)
    c.rect(1, 1, 30, 30, TEAL)
    c.frame(0, 1, 31, 30, DARK_TEAL)
    c.frame(1, 0, 30, 31, DARK_TEAL)
    c.rect(22, 4, 27, 9, WHITE)
    c.line(10, 21, 18, 13, YELLOW, 2)
    c.rect(13, 12, 19, 13, YELLOW)
    c.rect(18, 12, 19, 18, YELLOW)
    c.rect(4, 19, 13, 28, MAGENTA)
    c.frame(4, 19, 13, 28, DARK_MAGENTA)
    return c


def save_picture():
    """A floppy disk, 14 x 14."""
    c = Canvas(14, 14)
    c.rect(0, 0, 13, 13, NAVY)
    c.frame(0, 0, 13, 13, DARK_NAVY)
    c.put(13, 0, (0, 0, 0, 0))
    c.rect(3, 1, 10, 6, WHITE)
    c.rect(4, 3, 9, 3, GREY)
    c.rect(4, 5, 9, 5, GREY)
    c.rect(3, 9, 10, 13, GREY)
    c.frame(3, 9, 10, 13, DARK_GREY)
    c.rect(5, 10, 6, 12, DARK_NAVY)
    return c


def load_picture():
    """An open folder, 16 x 16."""
    c = Canvas(16, 16)
    c.rect(1, 3, 6, 4, FOLDER_DARK)
    c.rect(2, 4, 5, 4, FOLDER)
    c.rect(0, 4, 13, 14, FOLDER_DARK)
    c.rect(1, 5, 12, 13, FOLDER)
    # The front flap, tilted open.
    for i, y in enumerate(range(8, 14)):
        shift = i // 2
        c.rect(4 - shift, y, 14 - shift, y, FOLDER_LIGHT)
        c.put(3 - shift, y, FOLDER_DARK)
        c.put(15 - shift, y, FOLDER_DARK)
    c.rect(4, 7, 15, 7, FOLDER_DARK)
    c.rect(0, 14, 13, 14, FOLDER_DARK)
    return c


if __name__ == "__main__":
    icon().save("tavomove.png")
    # The icon in the sizes of the desktop's icon theme; they are installed, not built in.
    desktop = os.path.join("..", "desktop")
    for factor in (2, 4, 8):
        icon().scaled(factor).save(os.path.join(desktop, f"tavomove_{32 * factor}.png"))
    icon().reduced(2).save(os.path.join(desktop, "tavomove_16.png"))
    for size in (24, 48):
        icon().scaled(3).reduced(96 // size).save(os.path.join(desktop, f"tavomove_{size}.png"))
    with open(os.path.join(HERE, desktop, "tavomove.svg"), "w", encoding="ascii") as f:
        f.write(icon().svg())
    save_picture().save("save.png")
    load_picture().save("load.png")
