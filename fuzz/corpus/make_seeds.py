#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets (run from this folder)."""
import math
import os
import struct


def bod(points, ints, size=4628):
    data = b"".join(struct.pack("<3d", *p) for p in points)
    data += struct.pack("<5i", *ints)
    return (data + b"\0" * size)[:size]


def curve(n):
    pts = []
    for k in range(n):
        f = 2.0 * 1000.0 ** (k / (n - 1))
        pts.append((f, 15 - 20 * math.log10(f / 2), -90 + k))
    return pts


def fill(pts):
    return pts + [(0.0, 0.0, 0.0)] * (192 - len(pts))


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


marker = (65535.0, 0.0, 0.0)
seeds = {
    "analysis.bod": bod(fill(curve(167) + [marker]), [0, 50, 3, 0, 0x1234]),
    "marker-first.bod": bod(fill([marker]), [1, 0, 30, 1, 65535]),
    "no-marker.bod": bod(curve(192), [2, 201, 31, 2, 65536]),
    "odd-values.bod": bod(fill([(0.0, 1e308, -1e308), (-5.0, float("nan"), float("inf")),
                                (1e300, -0.0, 5e-324), (float("inf"), 1.0, 1.0), (2.0, 3.0, 4.0), marker]),
                          [-1, -1, -1, -1, -1]),
    "tail.bod": bod(fill(curve(20) + [marker]), [1, 100, 10, 1, 7], 4700),
    "short.bod": bod(fill(curve(10)), [0, 0, 0, 0, 0], 4627),
}
# A measured-looking curve whose every gain (the end marker's too) no measurement gives: such
# files once hung the overlay chart.
for name, gain in (("gain-1e300.bod", 1e300), ("gain-1e308.bod", 1e308), ("gain-minus-1e308.bod", -1e308)):
    seeds[name] = bod(fill([(f, gain, p) for f, _, p in curve(167) + [marker]]), [0, 50, 3, 0, 0x1234])
for name, data in seeds.items():
    write("bodfile", name, data)

sets = {
    "default.set": b"line1\r\nline2\r\nVEL, COM1,9600,2,500ms,8,2,0,0\r\nampid=05,ampname=SERVO-A\r\n",
    "gbk-name.set": b"a\nb\nVEL, COM3,19200,2,2000ms,8,2,0,0\nampid=5,ampname=" + "伺服放大器".encode("gbk") + b"\n",
    "three-lines.set": b"a\nb\nVEL, COM8,38400,2,10000ms\n",
    "two-lines.set": b"a\rb\r",
    "odd.set": b"\n\nCOM9,4800,ms,\nampid=32,ampname=\n",
    "no-com.set": b"x\r\ny\r\n,,100ms,COM\r\nampnameampid=1,\r\n",
}
for name, data in sets.items():
    write("servoset", name, data)
