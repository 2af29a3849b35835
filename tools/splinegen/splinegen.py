#!/usr/bin/env python3
"""Writes the enemy flight paths data/splines/spline1.spl .. spline10.spl.

Paths are in screen pixels of the 640x480 playfield (x right, y down).
Enemies enter from the right, beyond x = 640, and fly toward negative x.

File layout (little-endian): u32 version (not read by the game), u32 name
length, the name's bytes, u32 looping flag, i32 segment count, then per
segment twelve f32: start x y z, end x y z, first control x y z, second
control x y z.

Usage: splinegen.py [output folder]   (default: data/splines beside tools/)
"""
import math
import os
import struct
import sys

VERSION = 1


def catmull_rom(points, tension=1.0):
    """Bezier segments through the waypoints with Catmull-Rom tangents;
    each segment is (start, control1, control2, end) of (x, y) pairs."""
    n = len(points)
    tangents = []
    for i in range(n):
        if i == 0:
            t = (points[1][0] - points[0][0], points[1][1] - points[0][1])
        elif i == n - 1:
            t = (points[-1][0] - points[-2][0], points[-1][1] - points[-2][1])
        else:
            t = ((points[i + 1][0] - points[i - 1][0]) * 0.5 * tension,
                 (points[i + 1][1] - points[i - 1][1]) * 0.5 * tension)
        tangents.append(t)
    segments = []
    for i in range(n - 1):
        a, b = points[i], points[i + 1]
        ta, tb = tangents[i], tangents[i + 1]
        c1 = (a[0] + ta[0] / 3.0, a[1] + ta[1] / 3.0)
        c2 = (b[0] - tb[0] / 3.0, b[1] - tb[1] / 3.0)
        segments.append((a, c1, c2, b))
    return segments


def ellipse(cx, cy, rx, ry, quarters=4):
    """A closed ellipse in quarter arcs, starting at its rightmost point and
    turning counter-clockwise on screen (up first, then left)."""
    k = 4.0 * (math.sqrt(2.0) - 1.0) / 3.0
    pts = [(cx + rx, cy), (cx, cy - ry), (cx - rx, cy), (cx, cy + ry)]
    handles = [(0.0, -ry * k), (-rx * k, 0.0), (0.0, ry * k), (rx * k, 0.0)]
    segments = []
    for i in range(quarters):
        a, b = pts[i % 4], pts[(i + 1) % 4]
        ha, hb = handles[i % 4], handles[(i + 1) % 4]
        segments.append((a, (a[0] + ha[0], a[1] + ha[1]), (b[0] - hb[0], b[1] - hb[1]), b))
    return segments


def sine_points(x0, x1, y, amplitude, waves, points_per_wave=4):
    count = waves * points_per_wave
    pts = []
    for i in range(count + 1):
        f = i / count
        pts.append((x0 + (x1 - x0) * f, y + amplitude * math.sin(f * waves * 2.0 * math.pi)))
    return pts


def sine_weave(x0, x1, y, amplitude, waves, points_per_wave=4):
    return catmull_rom(sine_points(x0, x1, y, amplitude, waves, points_per_wave))


# The ten paths: (name, looping, segments).
PATHS = [
    # 1: a shallow swoop from the upper right down through the middle and up
    #    again on its way out.
    ("swoop_high", False, catmull_rom([
        (700, 90), (560, 120), (420, 230), (280, 260), (140, 200), (-80, 110)])),
    # 2: an S-curve from the top half to the bottom half.
    ("s_curve", False, catmull_rom([
        (700, 120), (540, 110), (420, 200), (320, 300), (200, 360), (60, 350), (-80, 330)])),
    # 3: straight in, one loop-the-loop in the middle of the screen, out.
    ("loop_middle", False, catmull_rom([
        (700, 240), (520, 250), (380, 280), (290, 220), (330, 140), (420, 170),
        (400, 260), (280, 300), (120, 270), (-80, 240)])),
    # 4: a dive from above the top edge toward the bottom, pulling out low.
    ("dive_low", False, catmull_rom([
        (690, -30), (600, 60), (500, 240), (420, 380), (320, 420), (160, 400), (-80, 380)])),
    # 5: a sine-like weave across the middle.
    ("weave_middle", False, sine_weave(700, -80, 240, 110, 3)),
    # 6: an endless circle that sweeps out past the right edge on each lap.
    ("circle", True, ellipse(420, 240, 260, 170)),
    # 7: the swoop's twin from the lower right, rising through the middle.
    ("swoop_low", False, catmull_rom([
        (700, 390), (560, 360), (420, 250), (280, 220), (140, 280), (-80, 370)])),
    # 8: a zigzag descent, three legs down the screen.
    ("zigzag", False, catmull_rom([
        (700, 60), (560, 80), (460, 200), (380, 100), (280, 260), (200, 170),
        (110, 350), (-80, 400)], tension=0.7)),
    # 9: a wide turn from the top right to the bottom left.
    ("sweep_down", False, catmull_rom([
        (700, 40), (480, 60), (330, 140), (240, 280), (130, 420), (-80, 470)])),
    # 10: a tight weave along the top, then a loop low on the left, out.
    ("weave_and_loop", False, catmull_rom(sine_points(700, 360, 140, 50, 2) + [
        (260, 170), (180, 260), (220, 350), (300, 300), (240, 220),
        (120, 240), (-80, 300)])),

]


def pack(name, looping, segments):
    out = bytearray()
    name_bytes = name.encode("ascii")
    out += struct.pack("<II", VERSION, len(name_bytes))
    out += name_bytes
    out += struct.pack("<Ii", 1 if looping else 0, len(segments))
    for start, c1, c2, end in segments:
        for x, y in (start, end, c1, c2):
            out += struct.pack("<fff", float(x), float(y), 0.0)
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data", "splines")
    os.makedirs(folder, exist_ok=True)
    for index, (name, looping, segments) in enumerate(PATHS, start=1):
        path = os.path.join(folder, "spline%d.spl" % index)
        with open(path, "wb") as f:
            f.write(pack(name, looping, segments))
        path = os.path.normpath(path)
        print("%s: %s, %d segments%s" % (path, name, len(segments), ", looping" if looping else ""))


if __name__ == "__main__":
    main()
