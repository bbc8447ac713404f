#!/usr/bin/python3
"""Draws a map with its tiles and objects into a PNG, for looking at a layout.

Usage: preview_maps.py MAP.json OUT.png [SCALE]   (SCALE: pixels per tile, default 8)
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kopgen import preview  # noqa: E402
from kopgen.canvas import hexcol  # noqa: E402

COLOURS = {'Wall': '#000000', 'Jail': '#ff00ff', 'LockpickZone': '#ffa000', 'Ice': '#00ffff', 'Mud': '#804000',
           'NoPass': '#ff0000', 'Computer': '#00ff00', 'Hologram': '#00ff80', 'Blackboard': '#ffffff',
           'Billboard': '#ffff00', 'Decoration': '#8080ff'}
POINTS = {'SpawnRobber': '#ff3030', 'SpawnPolice': '#3050ff', 'MoneyBagSpawn': '#20c040', 'ItemSpawn': '#ffa000',
          'KupangSpawn': '#ffe000', 'PropSpawn': '#a060ff', 'WaitingPoint': '#ffffff', 'JailPoint': '#ff00ff'}


def main(argv):
    doc = json.load(open(argv[1]))
    s = int(argv[3]) if len(argv) > 3 else 8
    c = preview.render_tiles(doc, s)
    k = s / 32.0
    for layer in doc['layers']:
        if layer['type'] != 'objectgroup':
            continue
        for o in layer['objects']:
            t = o.get('type')
            x, y = o['x'] * k, o['y'] * k
            if o.get('point'):
                c.circle(x, y, max(2, s * 0.35), hexcol(POINTS.get(t, '#ffffff')), hexcol('#000000'), 1)
            elif 'polyline' in o:
                pts = o['polyline']
                for a, b in zip(pts, pts[1:]):
                    c.line(x + a['x'] * k, y + a['y'] * k, x + b['x'] * k, y + b['y'] * k, 2, hexcol('#ff00ff'))
            else:
                col = hexcol(COLOURS.get(t, '#ffffff'), 0.8)
                w, h = o['width'] * k, o['height'] * k
                for a, b, e, f in ((x, y, x + w, y), (x, y + h, x + w, y + h), (x, y, x, y + h), (x + w, y, x + w, y + h)):
                    c.line(a, b, e, f, 1.5, col)
    c.save(argv[2])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
