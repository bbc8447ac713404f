"""The world tileset "world/tiles": 32x32 tiles, 8 columns.

TILES lists the tiles in tileset order; the maps refer to them by name through
TILE_ID (0-based tile id; the map's gid is id + 1). Solid tiles are listed in
SOLID so the map builder can turn them into "Wall" rectangles.
"""
import math
import random

from .canvas import Canvas, hexcol, shade, star_points
from . import palette as P

T = 32
COLUMNS = 8

TILES = [
    'floor_stone', 'floor_wood', 'floor_marble', 'pavement', 'road', 'road_line_h', 'road_line_v', 'grass',
    'water', 'ice', 'mud', 'wall_brick', 'wall_stone', 'jail_floor', 'jail_bars_h', 'jail_bars_v',
    'dock', 'sand', 'market_floor', 'crosswalk_h', 'grass_flowers', 'hedge', 'carpet', 'jail_bars_corner',
    'wall_shop', 'crosswalk_v', 'curb_h', 'floor_bank', 'container_red', 'container_blue', 'lamp_glow', 'empty',
    'stall_fruit', 'stall_toys', 'table_wood', 'stall_food',
]
TILE_ID = {name: i for i, name in enumerate(TILES)}
SOLID = {'water', 'wall_brick', 'wall_stone', 'hedge', 'wall_shop', 'container_red', 'container_blue',
         'stall_fruit', 'stall_toys', 'table_wood', 'stall_food'}
BARS = {'jail_bars_h', 'jail_bars_v', 'jail_bars_corner'}


def _noise_fill(c, ox, oy, base, rng, amount=0.06, dots=40, size=2):
    c.fill_rect_px(ox, oy, ox + T, oy + T, base)
    for _ in range(dots):
        x = ox + rng.randrange(T - size + 1)
        y = oy + rng.randrange(T - size + 1)
        f = 1.0 + rng.uniform(-amount, amount)
        c.fill_rect_px(x, y, x + size, y + size, shade(base, f))


def _draw_tile(c, name, ox, oy, rng):
    if name == 'floor_stone':
        base = hexcol('#cfc6b8')
        _noise_fill(c, ox, oy, base, rng)
        for y in (0, 16):
            c.fill_rect_px(ox, oy + y, ox + T, oy + y + 1, shade(base, 0.85))
        for x, y in ((0, 0), (16, 16)):
            c.fill_rect_px(ox + x, oy + y, ox + x + 1, oy + y + 16, shade(base, 0.85))
    elif name == 'floor_wood':
        base = hexcol('#c8894f')
        _noise_fill(c, ox, oy, base, rng, dots=20)
        for i, y in enumerate(range(0, T, 8)):
            c.fill_rect_px(ox, oy + y, ox + T, oy + y + 1, shade(base, 0.75))
            x = (i * 11) % T
            c.fill_rect_px(ox + x, oy + y, ox + x + 1, oy + y + 8, shade(base, 0.75))
    elif name in ('floor_marble', 'floor_bank'):
        a, b = (hexcol('#ece7de'), hexcol('#b9c2cf')) if name == 'floor_marble' else (hexcol('#e9dcc2'), hexcol('#c9a66b'))
        for j in range(2):
            for i in range(2):
                col = a if (i + j) % 2 == 0 else b
                c.fill_rect_px(ox + i * 16, oy + j * 16, ox + i * 16 + 16, oy + j * 16 + 16, col)
        c.fill_rect_px(ox, oy, ox + T, oy + 1, shade(b, 0.9))
        c.fill_rect_px(ox, oy, ox + 1, oy + T, shade(b, 0.9))
    elif name == 'pavement':
        base = hexcol('#b7b3ad')
        _noise_fill(c, ox, oy, base, rng, dots=25)
        c.fill_rect_px(ox, oy, ox + T, oy + 1, shade(base, 0.8))
        c.fill_rect_px(ox, oy, ox + 1, oy + T, shade(base, 0.8))
        c.fill_rect_px(ox, oy + 16, ox + T, oy + 17, shade(base, 0.88))
        c.fill_rect_px(ox + 16, oy, ox + 17, oy + T, shade(base, 0.88))
    elif name in ('road', 'road_line_h', 'road_line_v', 'crosswalk_h', 'crosswalk_v'):
        base = hexcol('#4a4d57')
        _noise_fill(c, ox, oy, base, rng, amount=0.1, dots=50, size=1)
        line = hexcol('#f2d14b')
        if name == 'road_line_h':
            c.fill_rect_px(ox + 4, oy + 15, ox + 20, oy + 18, line)
        elif name == 'road_line_v':
            c.fill_rect_px(ox + 15, oy + 4, ox + 18, oy + 20, line)
        elif name == 'crosswalk_h':
            for x in range(2, T, 10):
                c.fill_rect_px(ox + x, oy + 2, ox + x + 6, oy + 30, P.WHITE)
        elif name == 'crosswalk_v':
            for y in range(2, T, 10):
                c.fill_rect_px(ox + 2, oy + y, ox + 30, oy + y + 6, P.WHITE)
    elif name == 'curb_h':
        c.fill_rect_px(ox, oy, ox + T, oy + T, hexcol('#b7b3ad'))
        c.fill_rect_px(ox, oy + 22, ox + T, oy + T, hexcol('#8c8882'))
        c.fill_rect_px(ox, oy + 22, ox + T, oy + 24, hexcol('#dedad3'))
    elif name in ('grass', 'grass_flowers'):
        base = hexcol('#6cc24a')
        _noise_fill(c, ox, oy, base, rng, amount=0.12, dots=60, size=1)
        for _ in range(10):
            x, y = ox + rng.randrange(2, 30), oy + rng.randrange(3, 30)
            c.fill_rect_px(x, y - 3, x + 1, y, shade(base, 0.75))
        if name == 'grass_flowers':
            for col in (P.YELLOW, P.WHITE, P.PINK, P.YELLOW):
                x, y = ox + rng.randrange(5, 27), oy + rng.randrange(5, 27)
                c.circle(x, y, 2.2, col, P.INK, 0.6)
    elif name == 'water':
        base = hexcol('#3f9be0')
        c.fill_rect_px(ox, oy, ox + T, oy + T, base)
        for y in (8, 22):
            for x0 in (2, 18):
                sx = ox + x0 + (4 if y == 22 else 0)
                c.line(sx, oy + y, sx + 8, oy + y, 2, shade(base, 1.35))
    elif name == 'ice':
        base = hexcol('#bfeaf6')
        c.fill_rect_px(ox, oy, ox + T, oy + T, base)
        c.line(ox + 5, oy + 26, ox + 14, oy + 17, 2, P.WHITE)
        c.line(ox + 18, oy + 12, ox + 26, oy + 4, 2, P.WHITE)
        c.line(ox + 10, oy + 8, ox + 13, oy + 5, 1.5, shade(base, 1.5))
        c.fill_rect_px(ox, oy, ox + T, oy + 1, shade(base, 0.9))
        c.fill_rect_px(ox, oy, ox + 1, oy + T, shade(base, 0.9))
    elif name == 'mud':
        base = hexcol('#7a5230')
        _noise_fill(c, ox, oy, base, rng, amount=0.15, dots=40, size=2)
        for _ in range(3):
            x, y = ox + rng.randrange(6, 26), oy + rng.randrange(6, 26)
            c.ellipse(x, y, 3.5, 2.2, shade(base, 0.7))
            c.ellipse(x - 1, y - 1, 1.2, 0.7, shade(base, 1.3))
    elif name in ('wall_brick', 'wall_shop'):
        base = hexcol('#c45a3c') if name == 'wall_brick' else hexcol('#8d6fc9')
        mortar = shade(base, 0.6)
        c.fill_rect_px(ox, oy, ox + T, oy + T, mortar)
        for j in range(4):
            off = 0 if j % 2 == 0 else 8
            for i in range(-1, 3):
                x0 = ox + i * 16 + off + 1
                c.fill_rect_px(max(ox, x0), oy + j * 8 + 1, min(ox + T, x0 + 14), oy + j * 8 + 7,
                               shade(base, 1.0 + rng.uniform(-0.06, 0.06)))
        c.fill_rect_px(ox, oy, ox + T, oy + 3, shade(base, 1.25))
    elif name == 'wall_stone':
        base = hexcol('#7f8796')
        c.fill_rect_px(ox, oy, ox + T, oy + T, shade(base, 0.7))
        for j in range(2):
            for i in range(2):
                x0, y0 = ox + i * 16 + (4 if j else 0), oy + j * 16
                c.rect(x0 + 1, y0 + 1, x0 + 15, y0 + 15, shade(base, 1.0 + rng.uniform(-0.08, 0.08)), r=3)
        c.fill_rect_px(ox, oy, ox + T, oy + 2, shade(base, 1.3))
    elif name == 'hedge':
        base = hexcol('#3e9a3e')
        c.fill_rect_px(ox, oy, ox + T, oy + T, shade(base, 0.7))
        for _ in range(14):
            x, y = ox + rng.randrange(4, 29), oy + rng.randrange(4, 29)
            c.circle(x, y, rng.uniform(4, 7), shade(base, rng.uniform(0.9, 1.2)))
    elif name in ('container_red', 'container_blue'):
        base = P.RED if name == 'container_red' else hexcol('#2f7fd0')
        c.fill_rect_px(ox, oy, ox + T, oy + T, base)
        for x in range(2, T, 6):
            c.fill_rect_px(ox + x, oy, ox + x + 2, oy + T, shade(base, 0.8))
        c.fill_rect_px(ox, oy, ox + T, oy + 2, shade(base, 1.3))
    elif name == 'jail_floor':
        base = hexcol('#9a9fa8')
        _noise_fill(c, ox, oy, base, rng, dots=30)
        c.fill_rect_px(ox, oy + 15, ox + T, oy + 16, shade(base, 0.8))
        c.fill_rect_px(ox + 15, oy, ox + 16, oy + T, shade(base, 0.8))
    elif name in BARS:
        # Bars sit on jail floor; the collision line runs through the tile's middle.
        _draw_tile(c, 'jail_floor', ox, oy, rng)
        metal, dark = hexcol('#5b6270'), hexcol('#2f3440')
        if name in ('jail_bars_h', 'jail_bars_corner'):
            c.rect(ox, oy + 13, ox + T, oy + 19, dark, r=2)
            for x in range(3, T, 6):
                c.circle(ox + x + 0.5, oy + 16, 2.4, metal, dark, 0.8)
        if name in ('jail_bars_v', 'jail_bars_corner'):
            c.rect(ox + 13, oy, ox + 19, oy + T, dark, r=2)
            for y in range(3, T, 6):
                c.circle(ox + 16, oy + y + 0.5, 2.4, metal, dark, 0.8)
    elif name == 'dock':
        base = hexcol('#b07a45')
        c.fill_rect_px(ox, oy, ox + T, oy + T, base)
        for x in range(0, T, 8):
            c.fill_rect_px(ox + x, oy, ox + x + 1, oy + T, shade(base, 0.7))
            c.circle(ox + x + 4, oy + 4, 0.9, shade(base, 0.6))
            c.circle(ox + x + 4, oy + 28, 0.9, shade(base, 0.6))
    elif name == 'sand':
        _noise_fill(c, ox, oy, hexcol('#f0d9a0'), rng, amount=0.08, dots=60, size=1)
    elif name == 'market_floor':
        a, b = hexcol('#d9734e'), hexcol('#c25f3d')
        for j in range(4):
            for i in range(4):
                c.fill_rect_px(ox + i * 8, oy + j * 8, ox + i * 8 + 8, oy + j * 8 + 8, a if (i + j) % 2 else b)
    elif name == 'carpet':
        base = hexcol('#c94a6a')
        c.fill_rect_px(ox, oy, ox + T, oy + T, base)
        c.fill_rect_px(ox + 3, oy + 3, ox + 29, oy + 29, shade(base, 1.15))
        c.poly([(ox + 16, oy + 8), (ox + 24, oy + 16), (ox + 16, oy + 24), (ox + 8, oy + 16)], P.GOLD)
    elif name == 'lamp_glow':
        c.fill_rect_px(ox, oy, ox + T, oy + T, hexcol('#cfc6b8'))
        c.circle(ox + 16, oy + 16, 15, hexcol('#fff1a8', 0.6))
    elif name in ('stall_fruit', 'stall_toys', 'stall_food', 'table_wood'):
        # A wooden counter seen from above, with goods on it.
        wood = hexcol('#b07a45')
        c.fill_rect_px(ox, oy, ox + T, oy + T, shade(wood, 0.75))
        c.fill_rect_px(ox + 1, oy + 1, ox + T - 1, oy + T - 3, wood)
        for y in (9, 18):
            c.fill_rect_px(ox + 1, oy + y, ox + T - 1, oy + y + 1, shade(wood, 0.85))
        if name == 'stall_fruit':
            for k, col in enumerate((P.RED, P.ORANGE, P.YELLOW, P.GREEN, P.RED, P.ORANGE)):
                c.circle(ox + 6 + (k % 3) * 10, oy + 9 + (k // 3) * 11, 4, col, P.INK, 0.8)
        elif name == 'stall_toys':
            c.rect(ox + 3, oy + 4, ox + 13, oy + 14, P.CYAN, P.INK, 0.8, r=2)
            c.circle(ox + 22, oy + 9, 5, P.PINK, P.INK, 0.8)
            c.poly(star_points(ox + 9, oy + 22, 5, 2.2), P.YELLOW, P.INK, 0.8)
            c.rect(ox + 17, oy + 18, ox + 28, oy + 26, P.PURPLE, P.INK, 0.8, r=2)
        elif name == 'stall_food':
            for k in range(3):
                x = ox + 6 + k * 10
                c.circle(x, oy + 11, 4.5, P.WHITE, P.INK, 0.8)
                c.circle(x, oy + 11, 2.5, hexcol('#e0a040'))
                c.line(x - 3, oy + 20, x + 3, oy + 26, 2, hexcol('#c98b55'), P.INK, 0.6)
    elif name == 'empty':
        pass


def make_tileset():
    rows = int(math.ceil(len(TILES) / COLUMNS))
    c = Canvas(COLUMNS * T, rows * T)
    for i, name in enumerate(TILES):
        rng = random.Random(1000 + i)
        _draw_tile(c, name, (i % COLUMNS) * T, (i // COLUMNS) * T, rng)
    return c


def tileset_json(image_path, firstgid=1):
    """The embedded Tiled tileset record for the maps."""
    rows = int(math.ceil(len(TILES) / COLUMNS))
    return {
        'firstgid': firstgid,
        'name': 'tiles',
        'image': image_path,
        'imagewidth': COLUMNS * T,
        'imageheight': rows * T,
        'tilewidth': T,
        'tileheight': T,
        'tilecount': len(TILES),
        'columns': COLUMNS,
        'margin': 0,
        'spacing': 0,
        'tiles': [{'id': i, 'properties': [{'name': 'name', 'type': 'string', 'value': n},
                                            {'name': 'solid', 'type': 'bool', 'value': n in SOLID}]}
                  for i, n in enumerate(TILES)],
    }
