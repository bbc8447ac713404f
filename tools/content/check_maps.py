#!/usr/bin/python3
"""Checks the match maps under <content>/maps for faults the game would only show at play time.

Usage: check_maps.py [CONTENT_DIR] [MAP.json ...]
Exits 1 and lists every fault when any map is wrong, 0 otherwise.

What is checked, per map:
- the file is an orthogonal Tiled map of 32 px tiles with an embedded tileset whose image exists,
  and every tile layer has width x height valid tile ids;
- every object type is one the game knows, and each carries the properties it needs;
- counts: a WaitingPoint, >= 6 SpawnRobber, >= 4 SpawnPolice, >= 2 MoneyBagSpawn, >= 3 ItemSpawn,
  >= 8 KupangSpawn, >= 3 PropSpawn, exactly one Jail with one JailPoint and LockpickZones for
  TOP, RIGHT, BOTTOM and LEFT;
- reachability on a 0.25-unit grid around walls grown by the avatar's half size: every spawn and
  pickup point lies in the one open play area; the jail is closed (no way in or out); the waiting
  point is open floor; pickups that scatter by up to 2 units keep that room to the walls;
- the jail: the jail point + (0..3, 0..3) keeps a prisoner's box inside the jail; each lockpick
  zone overlaps its side of the jail, and a prisoner leaving through it lands 3 units out on
  open play floor; spawn points stay at least 6 units from the jail;
- floors: every Ice / Mud rectangle is laid with ice / mud tiles; every solid tile of the look
  is covered by a Wall rectangle;
- routes: VehicleRoute and WalkerRoute polylines have two or more points on open play floor,
  and vehicle routes run along road tiles;
- sprites named by "sprite" properties exist under <content>/art.
"""
import json
import math
import os
import sys
from collections import deque

TILE = 32
CELL = 0.25                 # flood-fill grid, world units
AVATAR_HALF = 0.3           # grown wall margin: a free robber's box is 0.4 x 0.4
SCATTER = 2.0               # coins, props and item boxes land up to 2 units from their point
PRISONER_HALF = (1.75, 1.0)  # a jailed robber's body box is 3.5 x 2
ESCAPE = {'TOP': (0, -3), 'RIGHT': (3, 0), 'BOTTOM': (0, 3), 'LEFT': (-3, 0)}  # in map (y down) units

KNOWN = {'Wall', 'WaitingPoint', 'SpawnRobber', 'SpawnPolice', 'Jail', 'JailPoint',
         'LockpickZone', 'MoneyBagSpawn', 'ItemSpawn', 'KupangSpawn', 'PropSpawn', 'Ice', 'Mud',
         'NoPass', 'VehicleRoute', 'WalkerRoute', 'Computer', 'Blackboard', 'Billboard', 'Hologram',
         'Decoration', 'Particles'}
POINTS = {'WaitingPoint', 'SpawnRobber', 'SpawnPolice', 'JailPoint', 'MoneyBagSpawn', 'ItemSpawn',
          'KupangSpawn', 'PropSpawn'}
POLYLINES = {'VehicleRoute', 'WalkerRoute'}
MIN_COUNT = {'WaitingPoint': 1, 'SpawnRobber': 6, 'SpawnPolice': 4, 'MoneyBagSpawn': 2, 'ItemSpawn': 3,
             'KupangSpawn': 8, 'PropSpawn': 3, 'Jail': 1, 'JailPoint': 1}
# Extra types a map must have, by scene name.
REQUIRED_EXTRA = {'Map07': {'Ice', 'Mud', 'VehicleRoute', 'WalkerRoute', 'NoPass', 'Computer', 'Blackboard',
                            'Billboard', 'Hologram', 'Decoration'}}
ROAD_TILES = {'road', 'road_line_h', 'road_line_v', 'crosswalk_h', 'crosswalk_v'}


def otype(o):
    return o.get('type') or o.get('class') or ''


def props(o):
    return {p['name']: p.get('value') for p in o.get('properties', [])}


class Map:
    """A loaded map in map units (tiles; y down)."""

    def __init__(self, path):
        with open(path) as fh:
            self.doc = json.load(fh)
        self.path = path
        self.w = self.doc.get('width', 0)
        self.h = self.doc.get('height', 0)
        self.objects = []
        self.tile_layers = []
        for layer in self.doc.get('layers', []):
            self._collect(layer)

    def _collect(self, layer):
        if layer.get('type') == 'group':
            for sub in layer.get('layers', []):
                self._collect(sub)
        elif layer.get('type') == 'objectgroup':
            ox, oy = layer.get('offsetx', 0), layer.get('offsety', 0)
            for o in layer.get('objects', []):
                o = dict(o)
                o['x'] = (o['x'] + ox) / TILE
                o['y'] = (o['y'] + oy) / TILE
                o['width'] = o.get('width', 0) / TILE
                o['height'] = o.get('height', 0) / TILE
                o['_layer'] = layer.get('name', '')
                self.objects.append(o)
        elif layer.get('type') == 'tilelayer':
            self.tile_layers.append(layer)

    def of(self, kind):
        return [o for o in self.objects if otype(o) == kind]


def rect_of(o):
    return (o['x'], o['y'], o['x'] + o['width'], o['y'] + o['height'])


def inside(r, x, y):
    return r[0] <= x <= r[2] and r[1] <= y <= r[3]


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def rect_dist(r, x, y):
    dx = max(r[0] - x, 0, x - r[2])
    dy = max(r[1] - y, 0, y - r[3])
    return math.hypot(dx, dy)


class Grid:
    """Open cells for an avatar's centre, and their connected areas."""

    def __init__(self, m, walls):
        self.nx = int(math.ceil(m.w / CELL))
        self.ny = int(math.ceil(m.h / CELL))
        self.open = bytearray(self.nx * self.ny)
        for j in range(self.ny):
            y = (j + 0.5) * CELL
            for i in range(self.nx):
                x = (i + 0.5) * CELL
                self.open[j * self.nx + i] = 1
        for r in walls:
            i0 = max(0, int((r[0] - AVATAR_HALF) / CELL))
            i1 = min(self.nx - 1, int((r[2] + AVATAR_HALF) / CELL))
            j0 = max(0, int((r[1] - AVATAR_HALF) / CELL))
            j1 = min(self.ny - 1, int((r[3] + AVATAR_HALF) / CELL))
            for j in range(j0, j1 + 1):
                y = (j + 0.5) * CELL
                for i in range(i0, i1 + 1):
                    x = (i + 0.5) * CELL
                    if rect_dist(r, x, y) < AVATAR_HALF:
                        self.open[j * self.nx + i] = 0
        # Cells outside the map are closed too.
        self.area = [-1] * (self.nx * self.ny)
        label = 0
        for start in range(self.nx * self.ny):
            if self.open[start] and self.area[start] < 0:
                self._flood(start, label)
                label += 1

    def _flood(self, start, label):
        q = deque([start])
        self.area[start] = label
        nx = self.nx
        while q:
            c = q.popleft()
            i, j = c % nx, c // nx
            for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                a, b = i + di, j + dj
                if 0 <= a < nx and 0 <= b < self.ny:
                    n = b * nx + a
                    if self.open[n] and self.area[n] < 0:
                        self.area[n] = label
                        q.append(n)

    def area_at(self, x, y):
        i, j = int(x / CELL), int(y / CELL)
        if not (0 <= i < self.nx and 0 <= j < self.ny):
            return -1
        return self.area[j * self.nx + i] if self.open[j * self.nx + i] else -1


def check_map(path, content_dir):
    faults = []
    name = os.path.basename(path)

    def fault(msg):
        faults.append('%s: %s' % (name, msg))

    try:
        m = Map(path)
    except (OSError, ValueError, KeyError, TypeError) as e:
        return ['%s: cannot read: %s' % (name, e)]
    d = m.doc
    if d.get('orientation') != 'orthogonal' or d.get('tilewidth') != TILE or d.get('tileheight') != TILE:
        fault('must be orthogonal with 32 px tiles')
    if m.w <= 0 or m.h <= 0:
        fault('bad size')
        return faults
    scene = os.path.splitext(name)[0]

    # Tileset and tile layers.
    tile_names = {}
    tilesets = d.get('tilesets', [])
    if not tilesets:
        fault('no tileset')
    max_gid = 0
    for ts in tilesets:
        if 'source' in ts:
            fault('tileset must be embedded, not %s' % ts['source'])
            continue
        img = os.path.normpath(os.path.join(os.path.dirname(path), ts.get('image', '')))
        if not os.path.isfile(img):
            fault('tileset image missing: %s' % ts.get('image'))
        first = ts.get('firstgid', 1)
        max_gid = max(max_gid, first + ts.get('tilecount', 0) - 1)
        for t in ts.get('tiles', []):
            for p in t.get('properties', []):
                if p['name'] == 'name':
                    tile_names[first + t['id']] = p['value']
    grids = {}
    for layer in m.tile_layers:
        data = layer.get('data', [])
        if layer.get('width') != m.w or layer.get('height') != m.h or len(data) != m.w * m.h:
            fault('tile layer %s has the wrong size' % layer.get('name'))
            continue
        bad = [g for g in data if g & 0x1fffffff > max_gid]
        if bad:
            fault('tile layer %s uses unknown tiles %s' % (layer.get('name'), sorted(set(bad))[:5]))
        grids[layer.get('name')] = data

    def tiles_at(x, y):
        i, j = int(x), int(y)
        if not (0 <= i < m.w and 0 <= j < m.h):
            return set()
        return {tile_names.get(g[j * m.w + i] & 0x1fffffff) for g in grids.values()}

    # Object types, properties and counts.
    counts = {}
    for o in m.objects:
        t = otype(o)
        counts[t] = counts.get(t, 0) + 1
        if t not in KNOWN:
            fault('object %d has unknown type "%s"' % (o['id'], t))
        if t in POINTS and not o.get('point'):
            fault('%s %d must be a point' % (t, o['id']))
        if t in POLYLINES and len(o.get('polyline', [])) < 2:
            fault('%s %d needs a polyline of two or more points' % (t, o['id']))
        if t not in POINTS and t not in POLYLINES and t in KNOWN and (o['width'] <= 0 or o['height'] <= 0):
            fault('%s %d must be a rectangle' % (t, o['id']))
        p = props(o)
        if t == 'Hologram' and p.get('team') not in ('Robber', 'Police'):
            fault('Hologram %d needs property team = Robber or Police' % o['id'])
        if t in ('Decoration', 'Particles') and not p.get('sprite'):
            fault('%s %d needs property sprite' % (t, o['id']))
        if 'sprite' in p and content_dir:
            if not os.path.isfile(os.path.join(content_dir, 'art', str(p['sprite']) + '.png')):
                fault('%s %d: sprite "%s" not found under art/' % (t, o['id'], p['sprite']))
    for t, n in MIN_COUNT.items():
        if counts.get(t, 0) < n:
            fault('needs at least %d %s, has %d' % (n, t, counts.get(t, 0)))
    for t in ('Jail', 'JailPoint'):
        if counts.get(t, 0) > 1:
            fault('has %d %s, expected one' % (counts[t], t))
    for t in sorted(REQUIRED_EXTRA.get(scene, ())):
        if not counts.get(t):
            fault('needs a %s' % t)
    if scene in REQUIRED_EXTRA and 'Hologram' in REQUIRED_EXTRA[scene]:
        teams = {props(o).get('team') for o in m.of('Hologram')}
        if teams != {'Robber', 'Police'}:
            fault('needs a Robber and a Police hologram')

    walls = [rect_of(o) for o in m.of('Wall')]

    # Solid tiles of the look must collide.
    solid_gids = set()
    for ts in tilesets:
        for t in ts.get('tiles', []):
            for p in t.get('properties', []):
                if p['name'] == 'solid' and p['value']:
                    solid_gids.add(ts.get('firstgid', 1) + t['id'])
    uncovered = []
    for data in grids.values():
        for k, g in enumerate(data):
            if g & 0x1fffffff in solid_gids:
                cx, cy = k % m.w + 0.5, k // m.w + 0.5
                if not any(inside(r, cx, cy) for r in walls):
                    uncovered.append((k % m.w, k // m.w))
    if uncovered:
        fault('%d solid tiles without a Wall, first at %s' % (len(uncovered), uncovered[0]))

    grid = Grid(m, walls)
    robber_spawns = m.of('SpawnRobber')
    if not robber_spawns:
        return faults
    play = grid.area_at(robber_spawns[0]['x'], robber_spawns[0]['y'])
    if play < 0:
        fault('SpawnRobber %d is inside a wall' % robber_spawns[0]['id'])
        return faults

    def clear_box(x, y, half):
        return not any(overlaps((x - half, y - half, x + half, y + half), r) for r in walls)

    for o in m.objects:
        t = otype(o)
        if t in ('SpawnRobber', 'SpawnPolice', 'MoneyBagSpawn', 'ItemSpawn', 'KupangSpawn', 'PropSpawn'):
            if grid.area_at(o['x'], o['y']) != play:
                fault('%s %d at (%.1f, %.1f) is not on the open play floor' % (t, o['id'], o['x'], o['y']))
            elif t in ('ItemSpawn', 'KupangSpawn', 'PropSpawn') and not clear_box(o['x'], o['y'], SCATTER + 0.3):
                fault('%s %d at (%.1f, %.1f) is closer than %.0f units to a wall' % (t, o['id'], o['x'], o['y'], SCATTER))
        if t == 'WaitingPoint' and grid.area_at(o['x'], o['y']) < 0:
            fault('WaitingPoint %d is inside a wall' % o['id'])
    for t in POLYLINES:
        for o in m.of(t):
            for p in o.get('polyline', []):
                x, y = o['x'] + p['x'] / TILE, o['y'] + p['y'] / TILE
                if grid.area_at(x, y) != play:
                    fault('%s %d point (%.1f, %.1f) is not on the open play floor' % (t, o['id'], x, y))
                if t == 'VehicleRoute' and not (tiles_at(x, y) & ROAD_TILES):
                    fault('VehicleRoute %d point (%.1f, %.1f) is off the road' % (o['id'], x, y))
    for t, tile in (('Ice', 'ice'), ('Mud', 'mud')):
        for o in m.of(t):
            r = rect_of(o)
            y = r[1] + 0.5
            while y < r[3]:
                x = r[0] + 0.5
                while x < r[2]:
                    if tile not in tiles_at(x, y):
                        fault('%s %d is not laid with %s tiles at (%.1f, %.1f)' % (t, o['id'], tile, x, y))
                        break
                    x += 1
                y += 1

    # The jail.
    jails = m.of('Jail')
    if len(jails) == 1:
        jr = rect_of(jails[0])
        for jp in m.of('JailPoint'):
            corners = [(jp['x'] + dx, jp['y'] - dy) for dx in (0, 3) for dy in (0, 3)]
            for x, y in corners:
                if not (jr[0] + PRISONER_HALF[0] <= x <= jr[2] - PRISONER_HALF[0] and
                        jr[1] + PRISONER_HALF[1] <= y <= jr[3] - PRISONER_HALF[1]):
                    fault('JailPoint + (0..3, 0..3) leaves prisoners outside the jail at (%.1f, %.1f)' % (x, y))
                    break
            jail_area = grid.area_at(jp['x'], jp['y'])
            if jail_area < 0:
                fault('JailPoint is inside a wall')
            elif jail_area == play:
                fault('the jail is open: the play floor reaches the jail point')
        sides = {}
        for z in m.of('LockpickZone'):
            side = props(z).get('side')
            if side not in ESCAPE:
                fault('LockpickZone %d has bad side %r' % (z['id'], side))
                continue
            sides[side] = sides.get(side, 0) + 1
            zr = rect_of(z)
            cut = (max(zr[0], jr[0]), max(zr[1], jr[1]), min(zr[2], jr[2]), min(zr[3], jr[3]))
            if cut[0] >= cut[2] or cut[1] >= cut[3]:
                fault('LockpickZone %s does not reach into the jail' % side)
                continue
            edge = {'TOP': abs(cut[1] - jr[1]), 'BOTTOM': abs(cut[3] - jr[3]),
                    'LEFT': abs(cut[0] - jr[0]), 'RIGHT': abs(cut[2] - jr[2])}[side]
            if edge > 1e-6:
                fault('LockpickZone %s does not touch the %s side of the jail' % (side, side.lower()))
            dx, dy = ESCAPE[side]
            # Where a prisoner standing anywhere in the zone (inside the jail) lands.
            steps = 8
            for a in range(steps + 1):
                for b in range(steps + 1):
                    x = cut[0] + (cut[2] - cut[0]) * a / steps
                    y = cut[1] + (cut[3] - cut[1]) * b / steps
                    x = min(max(x, jr[0] + PRISONER_HALF[0]), jr[2] - PRISONER_HALF[0])
                    y = min(max(y, jr[1] + PRISONER_HALF[1]), jr[3] - PRISONER_HALF[1])
                    ex, ey = x + dx, y + dy
                    if grid.area_at(ex, ey) != play or not clear_box(ex, ey, 0.2):
                        fault('lockpicking out through %s from (%.1f, %.1f) lands at (%.1f, %.1f), '
                              'not on open play floor' % (side, x, y, ex, ey))
                        break
                else:
                    continue
                break
        for side in ESCAPE:
            if sides.get(side) != 1:
                fault('needs exactly one LockpickZone for side %s, has %d' % (side, sides.get(side, 0)))
        for o in m.of('SpawnRobber') + m.of('SpawnPolice'):
            if rect_dist(jr, o['x'], o['y']) < 6:
                fault('%s %d is within 6 units of the jail' % (otype(o), o['id']))
    return faults


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    content = argv[1] if len(argv) > 1 else os.path.join(here, '..', '..', 'content')
    maps = argv[2:] or sorted(os.path.join(content, 'maps', f) for f in os.listdir(os.path.join(content, 'maps'))
                              if f.endswith('.json'))
    if not maps:
        print('no maps found under %s/maps' % content)
        return 1
    faults = []
    for path in maps:
        faults += check_map(path, content)
    for f in faults:
        print(f)
    print('%d map(s) checked, %d fault(s)' % (len(maps), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
