"""Builds Tiled JSON maps from code.

Coordinates given to the builder are in tiles (floats allowed), Tiled's way:
x to the right, y downwards, origin at the top-left corner. One tile is 32 px
and one world unit; the game flips y when it loads the map.

Every solid block is placed with `solid()`, which paints the wall tiles and
adds one "Wall" rectangle, so the look and the collision always agree.
"""
import json

from .tiles import T, TILE_ID, SOLID, tileset_json


def _prop(name, value):
    kind = 'bool' if isinstance(value, bool) else 'int' if isinstance(value, int) else \
        'float' if isinstance(value, float) else 'string'
    return {'name': name, 'type': kind, 'value': value}


class MapBuilder:
    def __init__(self, scene, title, w, h, floor):
        self.scene, self.title, self.w, self.h = scene, title, w, h
        self.ground = [[floor] * w for _ in range(h)]
        self.walls = [[None] * w for _ in range(h)]
        self.groups = {}          # object layer name -> list of objects
        self.group_order = []
        self.next_id = 1
        self.extra_props = []     # more map properties after mapScene and title

    # ------------------------------------------------------------ tiles
    def fill(self, x0, y0, x1, y1, tile):
        """Ground tiles for x0 <= x < x1, y0 <= y < y1."""
        assert tile in TILE_ID, tile
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.ground[y][x] = tile

    def solid(self, x0, y0, x1, y1, tile='wall_brick', name='', layer='Walls'):
        """A solid block of whole tiles: wall tiles plus one "Wall" rectangle."""
        assert tile in SOLID, tile
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.walls[y][x] = tile
        self.rect(layer, 'Wall', x0, y0, x1, y1, name=name)

    def block(self, x0, y0, x1, y1, name='', layer='Walls'):
        """A "Wall" with no wall tiles: the collision of a furniture sprite drawn by a decoration."""
        self.rect(layer, 'Wall', x0, y0, x1, y1, name=name)

    def border(self, tile='wall_brick'):
        w, h = self.w, self.h
        self.solid(0, 0, w, 1, tile, 'Outer wall')
        self.solid(0, h - 1, w, h, tile, 'Outer wall')
        self.solid(0, 1, 1, h - 1, tile, 'Outer wall')
        self.solid(w - 1, 1, w, h - 1, tile, 'Outer wall')

    def room(self, x0, y0, x1, y1, tile='wall_brick', floor=None, gaps=(), name=''):
        """A walled room (walls on the outer tile ring). `gaps`: (side, start, end) openings
        with side in 'NSWE' and start/end tile offsets along that side."""
        if floor:
            self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, floor)
        sides = {'N': (x0, y0, x1, y0 + 1), 'S': (x0, y1 - 1, x1, y1),
                 'W': (x0, y0 + 1, x0 + 1, y1 - 1), 'E': (x1 - 1, y0 + 1, x1, y1 - 1)}
        for side, (a0, b0, a1, b1) in sides.items():
            cuts = sorted((s, e) for sd, s, e in gaps if sd == side)
            horizontal = side in 'NS'
            start = a0 if horizontal else b0
            end = a1 if horizontal else b1
            pos = start
            for s, e in cuts + [(end - start, end - start)]:
                seg_end = start + s
                if seg_end > pos:
                    if horizontal:
                        self.solid(pos, b0, seg_end, b1, tile, name)
                    else:
                        self.solid(a0, pos, a1, seg_end, tile, name)
                pos = max(pos, start + e)

    # ------------------------------------------------------------ objects
    def _obj(self, layer, otype, x, y, w=0.0, h=0.0, name='', props=None, **extra):
        if layer not in self.groups:
            self.groups[layer] = []
            self.group_order.append(layer)
        o = {'id': self.next_id, 'name': name, 'type': otype,
             'x': round(x * T, 3), 'y': round(y * T, 3),
             'width': round(w * T, 3), 'height': round(h * T, 3),
             'rotation': 0, 'visible': True}
        o.update(extra)
        if props:
            o['properties'] = [_prop(k, v) for k, v in props.items()]
        self.next_id += 1
        self.groups[layer].append(o)
        return o

    def point(self, layer, otype, x, y, name='', **props):
        return self._obj(layer, otype, x, y, name=name, props=props, point=True)

    def rect(self, layer, otype, x0, y0, x1, y1, name='', **props):
        return self._obj(layer, otype, x0, y0, x1 - x0, y1 - y0, name=name, props=props)

    def polyline(self, layer, otype, pts, name='', **props):
        x0, y0 = pts[0]
        line = [{'x': round((x - x0) * T, 3), 'y': round((y - y0) * T, 3)} for x, y in pts]
        return self._obj(layer, otype, x0, y0, name=name, props=props, polyline=line)

    def points(self, layer, otype, pts):
        for x, y in pts:
            self.point(layer, otype, x, y)

    def floor_zone(self, otype, x0, y0, x1, y1, tile):
        """An "Ice" or "Mud" trigger with its matching ground tiles."""
        self.fill(x0, y0, x1, y1, tile)
        self.rect('Hazards', otype, x0, y0, x1, y1)

    def decoration(self, sprite, cx, cy, w=None, h=None, layer='Decorations', name=''):
        """A sprite placed by its centre, sized by the sprite itself unless w, h are given.
        Decorations never collide; solid ones get their own "Wall" from the caller."""
        if w is None:
            from .world import size_of
            w, h = size_of(sprite)
        return self.rect(layer, 'Decoration', cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2,
                         name=name or sprite.split('/')[-1], sprite=sprite)

    def jail(self, x0, y0, w, h):
        """The jail: a ring of bar tiles from (x0, y0) of w x h tiles, bars collide along the
        middle of the ring tiles. Adds the "Jail" room, its "JailPoint" and four "LockpickZone"s.

        Lockpick zones straddle each side: they reach 2.25 (sides) or 1.5 (top and bottom)
        tiles into the jail, so a prisoner pressed against the bars is inside one, and one
        tile out. A prisoner who picks the lock is moved 3 units out through that side, which
        always lands on the open floor beyond the bars.
        """
        x1, y1 = x0 + w, y0 + h
        self.fill(x0, y0, x1, y1, 'jail_floor')
        for x in range(x0, x1):
            for y in (y0, y1 - 1):
                self.walls[y][x] = 'jail_bars_h'
        for y in range(y0, y1):
            for x in (x0, x1 - 1):
                self.walls[y][x] = 'jail_bars_corner' if y in (y0, y1 - 1) else 'jail_bars_v'
        t = 0.125  # half the thickness of the bar line
        c0x, c1x, c0y, c1y = x0 + 0.5, x1 - 0.5, y0 + 0.5, y1 - 0.5
        self.rect('Jail', 'Wall', c0x - t, c0y - t, c1x + t, c0y + t, name='Jail bars')
        self.rect('Jail', 'Wall', c0x - t, c1y - t, c1x + t, c1y + t, name='Jail bars')
        self.rect('Jail', 'Wall', c0x - t, c0y + t, c0x + t, c1y - t, name='Jail bars')
        self.rect('Jail', 'Wall', c1x - t, c0y + t, c1x + t, c1y - t, name='Jail bars')
        ix0, iy0, ix1, iy1 = c0x + t, c0y + t, c1x - t, c1y - t
        self.rect('Jail', 'Jail', ix0, iy0, ix1, iy1, name='Jail')
        cx, cy = (ix0 + ix1) / 2, (iy0 + iy1) / 2
        # Prisoners land at the jail point + (0..3, 0..3) world units (y up).
        self.point('Jail', 'JailPoint', cx - 1.5, cy + 1.5, name='JailPoint')
        self.rect('Jail', 'LockpickZone', ix0, iy0 - 1.0, ix1, iy0 + 1.5, name='Lockpick top', side='TOP')
        self.rect('Jail', 'LockpickZone', ix1 - 2.25, iy0, ix1 + 1.0, iy1, name='Lockpick right', side='RIGHT')
        self.rect('Jail', 'LockpickZone', ix0, iy1 - 1.5, ix1, iy1 + 1.0, name='Lockpick bottom', side='BOTTOM')
        self.rect('Jail', 'LockpickZone', ix0 - 1.0, iy0, ix0 + 2.25, iy1, name='Lockpick left', side='LEFT')
        self.decoration('world/jail', (x0 + x1) / 2, (y0 + y1) / 2, w, h, layer='Jail', name='Jail sign')

    # ------------------------------------------------------------ output
    def to_json(self):
        gid = {name: i + 1 for name, i in TILE_ID.items()}
        layers = []
        lid = 1
        for lname, grid in (('Ground', self.ground), ('Walls', self.walls)):
            data = [gid[t] if t else 0 for row in grid for t in row]
            layers.append({'id': lid, 'name': lname, 'type': 'tilelayer', 'x': 0, 'y': 0,
                           'width': self.w, 'height': self.h, 'opacity': 1, 'visible': True,
                           'data': data})
            lid += 1
        for lname in self.group_order:
            layers.append({'id': lid, 'name': lname, 'type': 'objectgroup', 'draworder': 'topdown',
                           'x': 0, 'y': 0, 'opacity': 1, 'visible': True, 'objects': self.groups[lname]})
            lid += 1
        return {
            'type': 'map', 'version': '1.10', 'tiledversion': '1.10.2',
            'orientation': 'orthogonal', 'renderorder': 'right-down',
            'width': self.w, 'height': self.h, 'tilewidth': T, 'tileheight': T,
            'infinite': False, 'compressionlevel': -1,
            'nextlayerid': lid, 'nextobjectid': self.next_id,
            'properties': [_prop('mapScene', self.scene), _prop('title', self.title)] +
                          [_prop(k, v) for k, v in self.extra_props],
            'tilesets': [tileset_json('../art/world/tiles.png')],
            'layers': layers,
        }

    def save(self, path):
        import os
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as fh:
            json.dump(self.to_json(), fh, indent=1)
            fh.write('\n')
