#!/usr/bin/env python3
"""Draws the small icons of the patient tree, the examination list, the date filter, the About box,
the tool bars of the patients and results pages and the page tabs.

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
    """layers: list of (shape, colour) painted in order; colour is '#rrggbb', or None for a hole."""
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
                            col = colour  # None erases what lies below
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


def arc(cx, cy, r, width, a0, a1):
    """Part of a ring from angle a0 to a1 (degrees, counter-clockwise from the right, y pointing down)."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (r - width) ** 2 <= d2 <= r * r:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (a - a0) % 360 <= (a1 - a0) % 360
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def scaled(layers, k, dx=0.0, dy=0.0):
    """The same drawing k times larger, moved by (dx, dy)."""
    return [((lambda s: lambda x, y: s((x - dx) / k, (y - dy) / k))(shape), colour) for shape, colour in layers]


# Tool bar and page pictures (32 px tool buttons, 16 px page tabs).
INK = "#374151"
GREEN = "#2e9d4f"
RED = "#c0392b"
BLUE = "#2f6fd0"
ORANGE = "#e67e22"


def big_person(colour, dx=0.0):
    return [(circle(12 + dx, 8.5, 5), colour), (rounded(3 + dx, 15, 21 + dx, 29, 5), colour)]


def plus_badge(colour):
    return [(circle(24, 23, 7.5), "#ffffff"), (circle(24, 23, 6.5), colour),
            (rect(23, 18.5, 25, 27.5), "#ffffff"), (rect(19.5, 22, 28.5, 24), "#ffffff")]


def cross_badge():
    return [(circle(24, 23, 7.5), "#ffffff"), (circle(24, 23, 6.5), RED),
            (segment(21, 20, 27, 26, 2.2), "#ffffff"), (segment(27, 20, 21, 26, 2.2), "#ffffff")]


def big_page():
    return [(rect(5, 2, 25, 29), "#6b7280"), (rect(6.5, 3.5, 23.5, 27.5), "#ffffff")]


def big_curve(colour=RED):
    return [(polyline([(8, 19), (11, 13), (14, 17), (17, 9), (20, 14)], 2), colour)]


def lines(x0, x1, ys, colour="#9ca3af"):
    return [(rect(x0, y - 0.8, x1, y + 0.8), colour) for y in ys]


def cloud_up(colour):
    return [(circle(11, 17, 6), colour), (circle(18, 13, 8), colour), (circle(24, 18, 5.5), colour),
            (rect(11, 17, 24, 23.5), colour),
            (polygon([(17.5, 9), (23, 15), (20, 15), (20, 21), (15, 21), (15, 15), (12, 15)]), "#ffffff")]


def gear(cx, cy, r, colour, hole):
    teeth = [(lambda a: polygon([(cx + r * 1.3 * math.cos(math.radians(a + d)), cy - r * 1.3 * math.sin(math.radians(a + d)))
                                 for d in (-12, 12, 20, -20)][:2] +
                                [(cx + r * 0.8 * math.cos(math.radians(a + 22)), cy - r * 0.8 * math.sin(math.radians(a + 22))),
                                 (cx + r * 0.8 * math.cos(math.radians(a - 22)), cy - r * 0.8 * math.sin(math.radians(a - 22)))]))(a)
             for a in range(0, 360, 45)]
    return [(t, colour) for t in teeth] + [(circle(cx, cy, r), colour), (circle(cx, cy, hole), "#ffffff")]


def toolbar_icons():
    draw("tb-refresh", 32, [(arc(16, 16, 11, 3.6, 40, 320), GREEN),
                            (polygon([(21, 2.5), (29.5, 9.5), (19.5, 13)]), GREEN)])
    draw("tb-groups", 32, scaled([(polygon([(1.5, 4), (6, 4), (7.5, 5.5), (14.5, 5.5), (14.5, 13.5), (1.5, 13.5)]),
                                   "#b7791f"), (rect(2.5, 7, 13.5, 12.5), "#f6c453")], 2))
    draw("tb-patient-add", 32, big_person(BLUE) + plus_badge(GREEN))
    draw("tb-patient-edit", 32, big_person(BLUE) +
         [(segment(16, 28, 28, 16, 5.5), "#ffffff"), (segment(17.5, 26.5, 27, 17, 3.5), ORANGE),
          (polygon([(15, 29.5), (16, 25), (19.5, 28.5)]), INK)])
    draw("tb-patient-delete", 32, big_person(BLUE) + cross_badge())
    draw("tb-merge", 32, [(circle(8, 7, 4), "#c2417a"), (rounded(2, 12, 14, 22, 4), "#c2417a"),
                          (circle(24, 7, 4), BLUE), (rounded(18, 12, 30, 22, 4), BLUE),
                          (polyline([(8, 24), (16, 28), (24, 24)], 2.4), INK), (rect(15, 25, 17, 31), INK)])
    draw("tb-exam-delete", 32, big_page() + big_curve() + cross_badge())
    draw("tb-calc-si", 32, cloud_up(BLUE))
    draw("tb-calc-sgs", 32, cloud_up(ORANGE))
    draw("tb-balance", 32, [(ellipse(16, 24, 11, 4.5), "#b7791f"), (rect(5, 18, 27, 24), "#b7791f"),
                            (ellipse(16, 18, 11, 4.5), "#f6c453"), (ellipse(16, 14, 11, 4.5), "#b7791f"),
                            (rect(5, 8, 27, 14), "#b7791f"), (ellipse(16, 8, 11, 4.5), "#f6c453")])
    draw("tb-password", 32, [(circle(10, 16, 7.5), "#b7791f"), (circle(10, 16, 3), "#ffffff"),
                             (rect(16, 14, 30, 18), "#b7791f"), (rect(23, 18, 26, 23), "#b7791f"),
                             (rect(27.5, 18, 30, 21), "#b7791f")])
    draw("tb-service", 32, [(segment(5, 27, 19, 13, 5), INK), (circle(21, 11, 8), INK),
                            (circle(22.5, 9.5, 3.2), None), (polygon([(22, 0), (32, 0), (32, 10), (24, 8)]), None)])
    draw("tb-reset", 32, [(arc(16, 17, 11, 3.6, 220, 140), RED),
                          (polygon([(11, 2.5), (2.5, 9.5), (12.5, 13)]), RED)])
    draw("tb-import", 32, [(ellipse(13, 25, 10, 4), "#4b5563"), (rect(3, 9, 23, 25), "#4b5563"),
                           (ellipse(13, 9, 10, 4), "#9ca3af"), (ellipse(13, 17, 10, 4), "#6b7280"),
                           (rect(24, 3, 28, 16), GREEN), (polygon([(20, 15), (32, 15), (26, 22)]), GREEN)])
    draw("tb-print", 32, [(rect(9, 3, 23, 12), "#ffffff"), (rect(9, 3, 23, 4.5), "#9ca3af"),
                          (rounded(3, 11, 29, 24, 3), "#6b7280"), (rect(9, 19, 23, 29), "#9ca3af"),
                          (rect(10.5, 20.5, 21.5, 27.5), "#ffffff"), (circle(25, 15, 1.4), GREEN)])
    draw("tb-html", 32, [(circle(16, 16, 13), BLUE), (circle(16, 16, 11.5), "#dbeafe"),
                         (ellipse(16, 16, 5.5, 13), BLUE), (ellipse(16, 16, 4, 11.5), "#dbeafe"),
                         (rect(3, 15.2, 29, 16.8), BLUE), (rect(15.2, 3, 16.8, 29), BLUE),
                         (rect(5, 9, 27, 10.2), BLUE), (rect(5, 21.8, 27, 23), BLUE)])
    draw("tb-pdf", 32, big_page() + lines(9, 21, [8, 12, 16]) + [(rect(3, 19, 20, 27), RED),
                                                               (polygon([(24, 23), (30, 23), (27, 28)]), RED)])
    chip = lambda colour: ([(rect(8 + 4 * i, 3, 9.5 + 4 * i, 29), colour) for i in range(5)] +
                           [(rect(3, 8 + 4 * i, 29, 9.5 + 4 * i), colour) for i in range(5)] +
                           [(rounded(7, 7, 25, 25, 3), colour), (rounded(10, 10, 22, 22, 2), "#ffffff"),
                            (circle(16, 16, 3.5), colour)])
    draw("tb-ai-off", 32, chip("#9ca3af"))
    draw("tb-ai-on", 32, chip(GREEN))
    box = lambda y: [(rect(3, y, 11, y + 8), "#6b7280"), (rect(4.3, y + 1.3, 9.7, y + 6.7), "#ffffff"),
                     (polyline([(4.8, y + 4), (7, y + 6.2), (10.8, y + 1.2)], 1.8), GREEN)]
    draw("tb-mark-all", 32, box(3) + box(12) + box(21) + lines(14, 29, [7, 16, 25], "#6b7280"))
    draw("tb-selected", 32, [(polygon([(16 + 13 * math.sin(math.radians(36 * k)) * (1 if k % 2 == 0 else 0.42),
                                        17 - 13 * math.cos(math.radians(36 * k)) * (1 if k % 2 == 0 else 0.42))
                                       for k in range(10)]), "#f5b800")])
    draw("tb-font", 32, [(polygon([(13, 3), (19, 3), (29, 29), (23.5, 29), (16, 8.5), (8.5, 29), (3, 29)]), INK),
                         (rect(9.5, 18, 22.5, 21.5), INK)])
    draw("tb-mode", 32, [(rect(3, 3, 14, 14), "#2e9d4f"), (rect(18, 3, 29, 14), "#f5b800"),
                         (rect(3, 18, 14, 29), RED), (rect(18, 18, 29, 29), "#9ca3af")])
    draw("page-patients", 16, [(circle(5.5, 4.5, 2.5), "#c2417a"), (rounded(1.5, 8, 9.5, 15, 2.5), "#c2417a"),
                               (circle(11, 4.5, 2.5), BLUE), (rounded(7, 8, 15, 15, 2.5), BLUE)])
    draw("page-measure", 16, [(rect(1, 14, 15, 15), INK), (rect(1, 1, 2, 15), INK),
                              (polyline([(3, 11), (5.5, 6), (8, 9), (10.5, 3.5), (14, 7)], 1.6), RED)])
    draw("page-results", 16, [(rect(1, 1, 15, 15), "#6b7280"), (rect(2, 2, 14, 14), "#ffffff"),
                              (rect(2, 2, 14, 5), "#9ca3af"), (rect(6, 2, 6.8, 14), "#9ca3af"),
                              (rect(2, 8.6, 14, 9.4), "#d1d5db"), (rect(2, 11.6, 14, 12.4), "#d1d5db"),
                              (rect(8, 6.5, 13, 7.5), GREEN), (rect(8, 10, 11, 11), RED)])
    draw("page-settings", 16, gear(8, 8, 5, "#4b5563", 2.2))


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
    toolbar_icons()


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
