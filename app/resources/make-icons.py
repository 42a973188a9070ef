#!/usr/bin/env python3
"""Draws the small icons of the patient tree, the examination list, the date filter and the About box.

Run from this folder after changing a drawing: ./make-icons.py (writes icons/*.png).
Only the standard library is used: shapes are tested per sub-pixel and averaged (4x4 supersampling).
"""
import math
import os
import struct
import zlib

SS = 4  # sub-pixels per pixel along each axis


def png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * w:(y + 1) * w] for c in px) for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rgb(hexcode):
    hexcode = hexcode.lstrip("#")
    return tuple(int(hexcode[i:i + 2], 16) for i in (0, 2, 4))


# Shapes: functions (x, y) -> bool in pixel coordinates.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        n, c = len(points), False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def draw(name, size, layers):
    """layers: list of (shape, colour) painted in order; colour is '#rrggbb'."""
    out = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    col = None
                    for shape, colour in layers:
                        if shape(x, y):
                            col = colour
                    if col is not None:
                        r, g, b = rgb(col)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = SS * SS
            a = acc[3] / n
            if a == 0:
                out.append((0, 0, 0, 0))
            else:
                out.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(a * 255)),))
    png(os.path.join("icons", name + ".png"), size, size, out)


def person(colour, skirt):
    head = circle(8, 4.2, 2.8)
    if skirt:
        body = polygon([(8, 7.2), (13.5, 15.5), (2.5, 15.5)])
    else:
        body = rounded(3, 7.8, 13, 15.5, 2.5)
    return [(head, colour), (body, colour)]


def page():
    return [(rect(2.5, 1.5, 12.5, 14.5), "#6b7280"), (rect(3.5, 2.5, 11.5, 13.5), "#ffffff")]


def badge(colour):
    return [(circle(11.5, 11.5, 4.2), "#ffffff"), (circle(11.5, 11.5, 3.6), colour),
            (polyline([(9.6, 11.6), (11.0, 13.0), (13.5, 10.0)], 1.2), "#ffffff")]


def curve():
    return [(polyline([(4.5, 10), (6, 7), (7.5, 9), (9, 5), (10.5, 7.5)], 1.1), "#c0392b")]


def main():
    os.makedirs("icons", exist_ok=True)
    draw("female", 16, person("#c2417a", True))
    draw("male", 16, person("#2f6fd0", False))
    draw("group", 16, [(polygon([(1.5, 4), (6, 4), (7.5, 5.5), (14.5, 5.5), (14.5, 13.5), (1.5, 13.5)]), "#b7791f"),
                       (rect(2.5, 7, 13.5, 12.5), "#f6c453")])
    draw("exam-new", 16, [(circle(8, 8, 7), "#2e9d4f"), (rect(7, 3.8, 9, 12.2), "#ffffff"),
                          (rect(3.8, 7, 12.2, 9), "#ffffff")])
    draw("exam-measured", 16, page() + curve())
    draw("exam-sgs", 16, page() + curve() + badge("#e67e22"))
    draw("exam-si", 16, page() + curve() + badge("#2f6fd0"))
    draw("filter", 16, [(polygon([(1.5, 2), (14.5, 2), (9.5, 8), (9.5, 14), (6.5, 12), (6.5, 8)]), "#4b5563")])
    draw("filter-cancel", 16, [(segment(3, 3, 13, 13, 2.6), "#c0392b"), (segment(13, 3, 3, 13, 2.6), "#c0392b")])
    draw("maker", 48, [(rect(8, 18, 40, 44), "#6b7280"), (polygon([(4, 20), (24, 5), (44, 20)]), "#4b5563")] +
         [(rect(12 + 8 * i, 24, 16 + 8 * i, 30), "#e5e7eb") for i in range(4)] +
         [(rect(12 + 8 * i, 34, 16 + 8 * i, 40), "#e5e7eb") for i in range(4)])
    draw("conformity", 32, [(rounded(2, 2, 30, 30, 6), "#2e9d4f"), (rounded(5, 5, 27, 27, 4), "#ffffff"),
                            (polyline([(9, 16.5), (14, 21.5), (23.5, 10.5)], 3.2), "#2e9d4f")])


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
