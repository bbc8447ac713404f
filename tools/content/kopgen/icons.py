"""Emote pictures, match item icons and currency pack pictures (all 128x128, drawn in a
local 0..100 box so every icon shares the same margins)."""
import math
import os

from .canvas import Canvas, hexcol, shade, with_alpha, star_points, sd_arc, sd_circle, sd_subtract, sd_union, \
    sd_capsule, sd_rect, sd_ring, sd_intersect
from . import palette as P

INK = P.INK
SIZE = 128


def _canvas():
    c = Canvas(SIZE, SIZE)
    c.push(0, 0, SIZE / 100.0)
    return c


# ---------------------------------------------------------------- emotes

FACE = hexcol('#ffd447')
FACE_DARK = hexcol('#f0a91f')


def _face(c, col=FACE):
    c.circle(50, 53, 40, col, INK, 3)
    c.ellipse(38, 32, 12, 6, hexcol('#ffffff', 0.35))


def _eyes(c, y=46, kind='dot'):
    for x in (36, 64):
        if kind == 'dot':
            c.ellipse(x, y, 5, 7, INK)
            c.circle(x + 1.5, y - 2.5, 1.8, P.WHITE)
        elif kind == 'closed_happy':
            c.shape(sd_arc(x, y + 3, 7, 3.5, 200, 340), INK)
        elif kind == 'closed_sad':
            c.shape(sd_arc(x, y - 4, 7, 3.5, 20, 160), INK)
        elif kind == 'wide':
            c.circle(x, y, 9, P.WHITE, INK, 2.5)
            c.circle(x, y, 3.5, INK)


def emote_laugh(c):
    _face(c)
    _eyes(c, 42, 'closed_happy')
    c.shape(sd_subtract(sd_circle(50, 58, 22), sd_rect(20, 30, 80, 60)), INK)
    c.shape(sd_subtract(sd_circle(50, 60, 14), sd_rect(20, 30, 80, 68)), P.RED)
    for x, s in ((16, -1), (84, 1)):
        c.poly([(x, 44), (x + 6 * s, 56), (x, 62), (x - 6 * s, 56)], P.CYAN, INK, 1.5)


def emote_angry(c):
    _face(c, hexcol('#ff7a45'))
    c.line(26, 34, 44, 42, 5, INK)
    c.line(74, 34, 56, 42, 5, INK)
    _eyes(c, 50)
    c.shape(sd_arc(50, 80, 14, 5, 200, 340), INK)
    c.shape(sd_union(sd_capsule(80, 12, 80, 24, 2.5), sd_capsule(74, 18, 86, 18, 2.5)), P.RED_DARK)


def emote_cry(c):
    _face(c)
    _eyes(c, 46, 'closed_sad')
    c.shape(sd_arc(50, 80, 12, 5, 200, 340), INK)
    for x in (33, 67):
        c.poly([(x - 5, 48), (x + 5, 48), (x + 7, 92), (x - 7, 92)], with_alpha(P.CYAN, 0.9), hexcol('#2a8fb8'), 1.5)


def emote_love(c):
    _face(c)
    for x in (35, 65):
        c.poly(_heart(x, 46, 11), P.RED, INK, 2)
    c.shape(sd_arc(50, 62, 14, 4.5, 20, 160), INK)
    c.poly(_heart(84, 18, 8), P.PINK, INK, 1.5)


def _heart(cx, cy, r):
    pts = []
    for i in range(48):
        t = i / 48.0 * 2 * math.pi
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * r / 16.0, cy + y * r / 16.0))
    return pts


def emote_cool(c):
    _face(c)
    c.rect(20, 38, 47, 54, INK, r=6)
    c.rect(53, 38, 80, 54, INK, r=6)
    c.line(44, 42, 56, 42, 4, INK)
    c.line(24, 42, 32, 42, 2, hexcol('#ffffff', 0.5))
    c.line(57, 42, 65, 42, 2, hexcol('#ffffff', 0.5))
    c.shape(sd_arc(54, 64, 14, 4.5, 10, 120), INK)


def emote_shock(c):
    _face(c)
    _eyes(c, 44, 'wide')
    c.ellipse(50, 74, 8, 11, INK)
    c.line(20, 14, 26, 24, 3, INK)
    c.line(80, 14, 74, 24, 3, INK)
    c.line(50, 6, 50, 14, 3, INK)


def emote_sleepy(c):
    _face(c)
    for x in (36, 64):
        c.line(x - 7, 48, x + 7, 48, 3.5, INK)
    c.ellipse(50, 72, 5, 4, INK)
    c.ellipse(68, 78, 5, 7, with_alpha(P.CYAN, 0.85), hexcol('#2a8fb8'), 1)
    for (x, y, s) in ((66, 22, 8), (80, 10, 6)):
        # A hand-drawn "Z" made of three strokes.
        c.line(x, y, x + s, y, 2.5, hexcol('#6a7bd8'))
        c.line(x + s, y, x, y + s, 2.5, hexcol('#6a7bd8'))
        c.line(x, y + s, x + s, y + s, 2.5, hexcol('#6a7bd8'))


def emote_wave(c):
    _face(c)
    _eyes(c, 44, 'closed_happy')
    c.shape(sd_arc(46, 62, 13, 4.5, 20, 160), INK)
    # A raised hand with motion arcs.
    c.push(80, 66, 1.0, 20)
    c.rect(-9, -10, 9, 12, FACE, INK, 2, r=6)
    for k, fx in enumerate((-7, -2.5, 2, 6.5)):
        c.line(fx, -10, fx, -22 + abs(k - 1.5) * 2, 4.5, FACE, INK, 1.8)
    c.line(-9, 2, -16, -6, 5, FACE, INK, 1.8)
    c.pop()
    c.shape(sd_arc(80, 50, 24, 2.5, 280, 330), INK)
    c.shape(sd_arc(80, 50, 30, 2.5, 285, 325), INK)


EMOTES = {'Laugh': emote_laugh, 'Angry': emote_angry, 'Cry': emote_cry, 'Love': emote_love, 'Cool': emote_cool,
          'Shock': emote_shock, 'Sleepy': emote_sleepy, 'Wave': emote_wave}


# ---------------------------------------------------------------- match items

def _badge(c, col):
    c.circle(50, 50, 46, shade(col, 1.35), shade(col, 0.7), 3)


def item_radar(c):
    _badge(c, hexcol('#4cc38a'))
    c.circle(50, 50, 34, hexcol('#12352a'), INK, 2.5)
    for r in (12, 24):
        c.shape(sd_ring(50, 50, r, 1.5), hexcol('#3fe08f', 0.8))
    c.line(16, 50, 84, 50, 1.2, hexcol('#3fe08f', 0.6))
    c.line(50, 16, 50, 84, 1.2, hexcol('#3fe08f', 0.6))
    c.poly([(50, 50), (50, 16), (74, 26)], hexcol('#3fe08f', 0.55))
    c.line(50, 50, 74, 26, 3, hexcol('#a9ffcf'))
    c.circle(64, 62, 4, P.RED, INK, 1)
    c.circle(36, 34, 3, P.YELLOW, INK, 1)


def item_boots(c):
    _badge(c, hexcol('#ff9a3c'))
    c.poly([(36, 22), (58, 22), (58, 58), (80, 64), (82, 78), (30, 78), (30, 60)], P.RED, INK, 3)
    c.rect(28, 72, 84, 80, P.WHITE, INK, 2, r=3)
    c.rect(34, 22, 60, 30, P.WHITE, INK, 2, r=2)
    for y in (40, 50):
        c.line(44, y, 56, y - 2, 2.5, P.WHITE)
    # Wings for speed.
    c.poly([(28, 40), (10, 30), (14, 40), (6, 44), (16, 50), (28, 52)], P.WHITE, INK, 2)
    for k in range(3):
        c.line(66 + k * 2, 36 + k * 8, 86, 30 + k * 8, 3, hexcol('#ffffff', 0.9))


def item_lockpick(c):
    _badge(c, hexcol('#9aa3b2'))
    c.circle(36, 36, 14, P.GOLD, INK, 3)
    c.circle(36, 36, 6, shade(P.GOLD, 1.4), INK, 2)
    c.line(46, 46, 78, 78, 8, P.GOLD, INK, 3)
    c.line(66, 66, 72, 60, 6, P.GOLD, INK, 2.5)
    c.line(74, 74, 80, 68, 6, P.GOLD, INK, 2.5)
    c.line(26, 80, 70, 24, 4, P.GREY_LIGHT, INK, 2)
    c.line(70, 24, 76, 28, 4, P.GREY_LIGHT, INK, 2)


def item_banana(c):
    _badge(c, hexcol('#ffd84a'))
    draw_banana(c, 50, 52, 1.0)


def draw_banana(c, cx, cy, k, peel=False):
    c.push(cx, cy, k, -25)
    outer = sd_circle(6, -18, 42)
    inner = sd_circle(16, -30, 42)
    shape = sd_subtract(outer, inner)
    shape = sd_intersect(shape, sd_rect(-40, -10, 45, 30))
    c.shape(shape, P.YELLOW, INK, 3)
    c.circle(-31, 3, 3.5, BROWN(), INK, 1.5)
    c.circle(40, 2, 2.5, BROWN(), INK, 1.2)
    if peel:
        for a in (-40, 10, 50):
            c.push(42, 2, 1.0, a)
            c.poly([(0, -3), (18, -8), (22, 0), (0, 3)], P.YELLOW, INK, 2)
            c.pop()
    c.pop()


def BROWN():
    return P.BROWN_DARK


def item_undercover(c):
    _badge(c, hexcol('#8d5bd6'))
    # Hat, dark glasses and a moustache: the classic disguise.
    c.rect(22, 34, 78, 40, P.BLACK, INK, 2, r=3)
    c.rect(32, 14, 68, 38, P.BLACK, INK, 2, r=6)
    c.rect(32, 30, 68, 34, P.RED)
    c.rect(24, 48, 46, 62, INK, r=6)
    c.rect(54, 48, 76, 62, INK, r=6)
    c.line(44, 52, 56, 52, 3, INK)
    c.ellipse(40, 74, 12, 6, hexcol('#3a2a1e'))
    c.ellipse(60, 74, 12, 6, hexcol('#3a2a1e'))


def item_cauliflower(c):
    _badge(c, hexcol('#4cbf62'))
    draw_cauliflower(c, 50, 52, 1.0)


def draw_cauliflower(c, cx, cy, k):
    c.push(cx, cy, k)
    for a in (-60, 0, 60, 180, -120, 120):
        c.push(0, 0, 1.0, a)
        c.ellipse(0, 26, 12, 20, P.GREEN, INK, 2.5)
        c.pop()
    for x, y, r in ((-14, -6, 13), (14, -6, 13), (0, -14, 14), (-8, 8, 12), (10, 8, 12), (0, 0, 12)):
        c.circle(x, y, r, hexcol('#fbf6e4'), INK, 2)
    for x, y in ((-14, -8), (12, -4), (0, -16), (-6, 8), (8, 10)):
        c.circle(x, y, 3, hexcol('#e9e0c2'))
    c.pop()


def item_flashbang(c):
    _badge(c, hexcol('#57d3e8'))
    c.poly(star_points(50, 50, 46, 28, 10), hexcol('#fff7b0'))
    draw_flashbang(c, 50, 54, 1.0)


def draw_flashbang(c, cx, cy, k):
    c.push(cx, cy, k)
    c.rect(-14, -20, 14, 26, hexcol('#4a5568'), INK, 3, r=6)
    c.rect(-14, -6, 14, 4, P.YELLOW, INK, 1.5)
    c.rect(-8, -30, 8, -20, P.GREY, INK, 2.5, r=2)
    c.line(8, -26, 20, -18, 4, P.GREY, INK, 2)
    c.shape(sd_ring(-8, -32, 5, 2.5), INK)
    c.pop()


def item_caught_immune(c):
    _badge(c, hexcol('#2f5fd0'))
    shield = [(50, 14), (80, 24), (78, 54), (50, 86), (22, 54), (20, 24)]
    c.poly(shield, hexcol('#6fb7ff'), INK, 3)
    c.poly([(50, 22), (72, 30), (70, 52), (50, 76)], hexcol('#a9d6ff'))
    # A cuff crossed out: cannot be caught.
    c.shape(sd_ring(42, 50, 9, 3), INK)
    c.shape(sd_ring(60, 50, 9, 3), INK)
    c.line(30, 70, 72, 28, 6, P.RED, INK, 1.5)


def item_prop_undercover(c):
    _badge(c, hexcol('#9a6233'))
    draw_crate(c, 50, 52, 1.2)
    for x in (42, 58):
        c.ellipse(x, 46, 5, 7, P.WHITE, INK, 1.5)
        c.circle(x - 1.5, 47, 2.5, INK)


def item_invisible(c):
    _badge(c, hexcol('#b9c7e8'))
    c.shape(sd_union(sd_circle(50, 42, 24), sd_rect(26, 42, 74, 80)), hexcol('#ffffff', 0.75), hexcol('#6a7bd8'), 3)
    for k in range(4):
        c.circle(32 + k * 12, 82, 6, hexcol('#b9c7e8'))
    c.ellipse(42, 44, 4, 6, hexcol('#6a7bd8'))
    c.ellipse(58, 44, 4, 6, hexcol('#6a7bd8'))
    for k in range(3):
        c.line(80, 30 + k * 12, 90, 26 + k * 12, 2, hexcol('#ffffff', 0.8))


def item_cat_stun(c):
    _badge(c, hexcol('#f2a541'))
    draw_stun_cat(c, 50, 56, 1.0)
    for k, (x, y) in enumerate(((22, 20), (78, 18), (84, 46))):
        c.poly(star_points(x, y, 8, 3.5), P.YELLOW, INK, 1.5)


def draw_stun_cat(c, cx, cy, k):
    c.push(cx, cy, k)
    col = hexcol('#f2a541')
    c.poly([(-24, -10), (-20, -40), (-6, -22)], col, INK, 2.5)
    c.poly([(6, -22), (20, -40), (24, -10)], col, INK, 2.5)
    c.circle(0, 0, 26, col, INK, 3)
    for x in (-10, 10):
        c.line(x - 5, -6, x + 5, 2, 3, INK)
        c.line(x - 5, 2, x + 5, -6, 3, INK)
    c.poly([(-4, 8), (4, 8), (0, 12)], P.PINK, INK, 1)
    for s in (-1, 1):
        for dy in (-2, 4):
            c.line(s * 12, 10 + dy, s * 28, 8 + dy * 1.5, 1.2, INK)
    c.pop()


def item_sticky_trail(c):
    _badge(c, hexcol('#7a5230'))
    for x, y, rx, ry in ((30, 72, 16, 8), (56, 60, 14, 7), (72, 38, 12, 6)):
        c.ellipse(x, y, rx, ry, hexcol('#5e3d20'), INK, 2.5)
        c.ellipse(x - 3, y - 2, rx * 0.4, ry * 0.3, hexcol('#9c6b3e'))
    c.poly([(70, 12), (78, 28), (62, 28)], hexcol('#5e3d20'), INK, 2)
    c.circle(70, 28, 8, hexcol('#5e3d20'), INK, 2)


ITEMS = [item_radar, item_boots, item_lockpick, item_banana, item_undercover, item_cauliflower, item_flashbang,
         item_caught_immune, item_prop_undercover, item_invisible, item_cat_stun, item_sticky_trail]


# ---------------------------------------------------------------- props used by icons and the world

def draw_crate(c, cx, cy, k):
    c.push(cx, cy, k)
    wood = hexcol('#c8894f')
    c.rect(-24, -24, 24, 24, wood, INK, 2.5, r=2)
    c.rect(-20, -20, 20, 20, shade(wood, 1.1), shade(wood, 0.7), 2)
    c.line(-18, 18, 18, -18, 6, shade(wood, 0.85), shade(wood, 0.65), 1.5)
    c.pop()


# ---------------------------------------------------------------- currency packs

def _kesh_note(c, x, y, rot=0):
    c.push(x, y, 1.0, rot)
    c.rect(-20, -10, 20, 10, P.MONEY_GREEN, INK, 2, r=2)
    c.rect(-16, -6, 16, 6, shade(P.MONEY_GREEN, 1.3), shade(P.MONEY_GREEN, 0.7), 1)
    c.circle(0, 0, 4.5, P.MONEY_GREEN, shade(P.MONEY_GREEN, 0.6), 1.2)
    c.pop()


def _kesh_stack(c, x, y, n):
    for i in range(n):
        c.rect(x - 20, y - 10 - i * 4, x + 20, y + 10 - i * 4, P.MONEY_GREEN, INK, 2, r=2)
    top = y - (n - 1) * 4
    c.rect(x - 16, top - 6, x + 16, top + 6, shade(P.MONEY_GREEN, 1.3), shade(P.MONEY_GREEN, 0.7), 1)
    c.rect(x - 4, top - 10, x + 4, top + 10, P.GOLD, INK, 1)


def _goldbar(c, x, y):
    c.poly([(x - 16, y + 7), (x + 16, y + 7), (x + 11, y - 7), (x - 11, y - 7)], P.GOLD, INK, 2)
    c.poly([(x - 8, y - 4), (x + 8, y - 4), (x + 6, y - 7), (x - 6, y - 7)], shade(P.GOLD, 1.4))


def pack_kesh(c, level):
    c.ellipse(50, 84, 40, 8, P.SHADOW)
    if level == 0:
        _kesh_stack(c, 50, 70, 4)
        _kesh_note(c, 62, 40, -15)
    elif level == 1:
        _kesh_stack(c, 34, 74, 5)
        _kesh_stack(c, 66, 74, 4)
        _kesh_note(c, 50, 36, 10)
    else:
        _kesh_stack(c, 26, 76, 5)
        _kesh_stack(c, 74, 76, 5)
        _kesh_stack(c, 50, 66, 7)
        _kesh_note(c, 30, 28, -20)
        _kesh_note(c, 72, 26, 15)
    _sparkles(c, level + 1)


def pack_goldbar(c, level):
    c.ellipse(50, 86, 42, 8, P.SHADOW)
    rows = [[1], [2, 1], [3, 2, 1], [4, 3, 2, 1]][level]
    k = 0.85 if level == 3 else 1.0
    c.push(50 * (1 - k), 84 * (1 - k), k)
    y = 78
    for n in rows:
        for i in range(n):
            _goldbar(c, 50 + (i - (n - 1) / 2.0) * 26, y)
        y -= 14
    c.pop()
    _sparkles(c, level + 1)


def _sparkles(c, n):
    for i, (x, y) in enumerate(((14, 20), (86, 16), (90, 50), (10, 52))[:n]):
        c.poly(star_points(x, y, 7, 2.2, 4), hexcol('#fffbe0'), P.GOLD_DARK, 1)


PACKS = {'KESH_S': (pack_kesh, 0), 'KESH_M': (pack_kesh, 1), 'KESH_L': (pack_kesh, 2),
         'GOLDBAR_S': (pack_goldbar, 0), 'GOLDBAR_M': (pack_goldbar, 1), 'GOLDBAR_L': (pack_goldbar, 2),
         'GOLDBAR_XL': (pack_goldbar, 3)}


def save_all(art_dir):
    for name, fn in EMOTES.items():
        c = _canvas()
        fn(c)
        c.save(os.path.join(art_dir, 'emotes', name + '.png'))
    for i, fn in enumerate(ITEMS):
        c = _canvas()
        fn(c)
        c.save(os.path.join(art_dir, 'items', '%d.png' % i))
    for name, (fn, level) in PACKS.items():
        c = _canvas()
        fn(c, level)
        c.save(os.path.join(art_dir, 'packs', name + '.png'))
