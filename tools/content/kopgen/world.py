"""Props, world objects and effect sprites. Drawn at 32 px per world unit; SIZES gives
each sprite's pixel size (the maps size their decorations from it)."""
import math
import os
import random

from .canvas import Canvas, hexcol, shade, with_alpha, star_points, sd_ring, sd_arc
from . import palette as P
from . import icons
from . import characters as CH

INK = P.INK


def _c(w, h):
    return Canvas(w, h)


# ---------------------------------------------------------------- props

def prop_banana(w, h):
    c = _c(w, h)
    c.ellipse(32, 50, 22, 6, P.SHADOW)
    icons.draw_banana(c, 30, 40, 0.55, peel=True)
    return c


def prop_cauliflower(w, h):
    c = _c(w, h)
    c.ellipse(32, 54, 18, 5, P.SHADOW)
    icons.draw_cauliflower(c, 32, 34, 0.62)
    return c


def prop_flashbang(w, h):
    c = _c(w, h)
    c.ellipse(32, 56, 14, 4, P.SHADOW)
    icons.draw_flashbang(c, 32, 34, 0.75)
    return c


def prop_catstun(w, h):
    c = _c(w, h)
    c.ellipse(32, 56, 16, 4, P.SHADOW)
    icons.draw_stun_cat(c, 32, 36, 0.7)
    return c


def prop_mud_small(w, h):
    c = _c(w, h)
    rng = random.Random(7)
    base = hexcol('#6b4526')
    c.ellipse(w / 2, h / 2, w / 2 - 3, h / 2 - 3, base, shade(base, 0.7), 2)
    for _ in range(6):
        c.ellipse(rng.uniform(16, w - 16), rng.uniform(10, h - 10), rng.uniform(4, 8), rng.uniform(2, 4),
                  shade(base, rng.uniform(0.75, 1.3)))
    return c


def prop_ball(w, h):
    """The map's physics ball: a football, seen from above."""
    c = _c(w, h)
    c.ellipse(w / 2, h - 5, w / 2 - 8, 3, P.SHADOW)
    r = w / 2 - 5
    c.circle(w / 2, h / 2 - 2, r, P.WHITE, INK, 2)
    c.poly(star_points(w / 2, h / 2 - 2, r * 0.36, r * 0.3, 5), INK)
    for k in range(5):
        a = math.radians(k * 72 - 90)
        x, y = w / 2 + math.cos(a) * r * 0.78, h / 2 - 2 + math.sin(a) * r * 0.78
        c.circle(x, y, r * 0.16, INK)
    return c


def prop_barrel(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 18, 4, P.SHADOW)
    wood = hexcol('#b0703a')
    c.rect(14, 12, 50, 58, wood, INK, 2, r=8)
    for y in (20, 48):
        c.rect(13, y - 2, 51, y + 2, P.GREY_DARK, INK, 1)
    for x in (24, 32, 40):
        c.line(x, 16, x, 54, 1.5, shade(wood, 0.8))
    c.ellipse(32, 13, 17, 4, shade(wood, 1.2), INK, 1.5)
    return c


def prop_crate(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 22, 4, P.SHADOW)
    icons.draw_crate(c, 32, 34, 0.92)
    return c


def prop_bin(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 16, 4, P.SHADOW)
    body = hexcol('#3f8f5a')
    c.poly([(16, 18), (48, 18), (45, 58), (19, 58)], body, INK, 2)
    for x in (24, 32, 40):
        c.line(x, 22, x, 54, 2, shade(body, 0.8))
    c.rect(13, 12, 51, 19, shade(body, 1.2), INK, 2, r=2)
    c.rect(28, 7, 36, 12, shade(body, 1.2), INK, 1.5, r=1)
    return c


def prop_bench(w, h):
    c = _c(w, h)
    wood = hexcol('#c8894f')
    c.rect(4, 4, 60, 10, wood, INK, 1.5, r=1)
    c.rect(4, 13, 60, 20, wood, INK, 1.5, r=1)
    for x in (8, 52):
        c.rect(x, 20, x + 4, 30, P.GREY_DARK, INK, 1)
    return c


def prop_lamp_post(w, h):
    c = _c(w, h)
    c.ellipse(16, 60, 8, 2.5, P.SHADOW)
    c.rect(14, 16, 18, 60, P.GREY_DARK, INK, 1.2)
    c.rect(10, 56, 22, 61, P.GREY_DARK, INK, 1.2, r=1)
    c.circle(16, 11, 10, hexcol('#fff1a8', 0.35))
    c.poly([(8, 14), (24, 14), (20, 4), (12, 4)], hexcol('#ffe9a0'), INK, 1.2)
    c.rect(9, 2, 23, 5, P.GREY_DARK, INK, 1, r=1)
    return c


def prop_plant(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 14, 3.5, P.SHADOW)
    for a in (-50, -20, 10, 40, -35, 25):
        c.push(32, 38, 1.0, a)
        c.ellipse(0, -14, 7, 15, P.GREEN if a % 20 else P.GREEN_DARK, INK, 1.5)
        c.pop()
    c.poly([(20, 38), (44, 38), (40, 58), (24, 58)], hexcol('#d9734e'), INK, 2)
    c.rect(18, 36, 46, 41, shade(hexcol('#d9734e'), 1.15), INK, 1.5, r=1)
    return c


def prop_cone(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 16, 4, P.SHADOW)
    c.rect(14, 52, 50, 58, P.ORANGE, INK, 2, r=2)
    c.poly([(28, 10), (36, 10), (46, 54), (18, 54)], P.ORANGE, INK, 2)
    c.poly([(25, 24), (39, 24), (41, 32), (23, 32)], P.WHITE)
    c.poly([(21, 40), (43, 40), (44, 46), (20, 46)], P.WHITE)
    return c


def prop_hydrant(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 14, 4, P.SHADOW)
    red = P.RED
    c.rect(20, 22, 44, 56, red, INK, 2, r=3)
    c.rect(16, 30, 48, 38, red, INK, 2, r=3)
    c.ellipse(32, 20, 13, 8, red, INK, 2)
    c.rect(29, 8, 35, 14, shade(red, 0.8), INK, 1.5, r=1)
    c.circle(32, 44, 4, shade(red, 0.7), INK, 1.5)
    c.rect(16, 54, 48, 58, shade(red, 0.8), INK, 1.5, r=1)
    return c


def prop_bush(w, h):
    c = _c(w, h)
    c.ellipse(32, 58, 22, 4, P.SHADOW)
    for x, y, r in ((20, 42, 13), (44, 42, 13), (32, 30, 15), (32, 46, 14)):
        c.circle(x, y, r, P.GREEN, INK, 2)
    for x, y in ((22, 36), (40, 28), (44, 44)):
        c.circle(x, y, 3, P.RED)
    return c


def prop_awning(col):
    def f(w, h):
        c = _c(w, h)

        def paint(x, y):
            return col if int(x // 16) % 2 == 0 else P.WHITE
        c.rect(2, 2, w - 2, h - 8, None, INK, 2, r=2, paint=paint)
        for k in range(w // 16):
            c.circle(8 + k * 16, h - 8, 8, col if k % 2 == 0 else P.WHITE, INK, 1.5)
        return c
    return f


# ---------------------------------------------------------------- world objects

def world_moneybag(w, h):
    c = _c(w, h)
    c.ellipse(24, 44, 16, 4, P.SHADOW)
    sack = hexcol('#c9a26b')
    c.circle(24, 30, 15, sack, INK, 2)
    c.poly([(17, 16), (31, 16), (34, 8), (14, 8)], sack, INK, 2)
    c.rect(15, 14, 33, 18, P.BROWN_DARK, INK, 1.2, r=1)
    # A money sign drawn from strokes.
    c.line(24, 21, 24, 40, 2, P.GREEN_DARK)
    c.shape(sd_arc(24, 26.5, 4.5, 2.4, 90, 360), P.GREEN_DARK)
    c.shape(sd_arc(24, 34.5, 4.5, 2.4, 270, 540), P.GREEN_DARK)
    return c


def _coin(c, cx, cy, r, col, mark):
    c.circle(cx, cy, r, col, INK, 1.5)
    c.circle(cx, cy, r - 3.5, shade(col, 1.15), shade(col, 0.75), 1)
    mark(c, cx, cy, r)


def world_kupang(w, h):
    c = _c(w, h)

    def mark(c, x, y, r):
        c.poly(star_points(x, y, r * 0.45, r * 0.2), P.GOLD_DARK)
    _coin(c, 16, 16, 14, hexcol('#ffcf40'), mark)
    c.ellipse(11, 10, 3, 2, hexcol('#ffffff', 0.7))
    return c


def world_kupang_candy(w, h):
    c = _c(w, h)
    c.poly([(2, 10), (8, 16), (2, 22)], P.ORANGE, INK, 1)
    c.poly([(30, 10), (24, 16), (30, 22)], P.ORANGE, INK, 1)

    def paint(x, y):
        return P.ORANGE if int((x + y) // 4) % 2 == 0 else hexcol('#fff3c4')
    c.circle(16, 16, 9, None, INK, 1.2, paint=paint)
    return c


def _spin_strip(face, back):
    """Four 32 x 32 frames of a coin turning about its upright axis: face, edge-on, back, edge-on."""
    def f(w, h):
        c = _c(w, h)
        for i, k in enumerate((1.0, 0.55, 0.2, 0.55)):
            ox = i * 32 + 16
            col = face if i != 2 else back
            c.ellipse(ox, 16, 14 * k, 14, col, INK, 1.5)
            if k > 0.5:
                c.ellipse(ox, 16, (14 - 3.5) * k, 10.5, shade(col, 1.15), shade(col, 0.75), 1)
                c.poly(star_points(ox, 16, 6.3 * k, 2.8 * k), P.GOLD_DARK)
            c.ellipse(ox - 5 * k, 10, 3 * k + 0.5, 2, hexcol('#ffffff', 0.7))
        return c
    return f


def world_sparkle(w, h):
    c = _c(w, h)
    c.poly(star_points(w / 2, h / 2, w / 2 - 1, w / 7, 4), hexcol('#ffffff', 0.9), hexcol('#ffcf40', 0.9), 1)
    return c


def world_goldenbox_bob(w, h):
    """The golden box's idle: four 48 x 48 frames bobbing up and down with a glint."""
    c = _c(w, h)
    for i, dy in enumerate((0, -2, -3, -2)):
        fr = Canvas(48, 48)
        fr.push(0, dy)
        _box(fr, P.GOLD, P.RED)
        fr.poly(star_points(24, 30, 7, 3), P.WHITE, P.GOLD_DARK, 1)
        fr.pop()
        if i == 2:
            fr.poly(star_points(36, 14, 5, 1.6, 4), hexcol('#ffffff', 0.95))
        c.copy_in(fr, i * 48, 0)
    return c


def _box(c, col, band):
    c.ellipse(24, 44, 18, 4, P.SHADOW)
    c.rect(6, 12, 42, 42, col, INK, 2, r=4)
    c.rect(21, 12, 27, 42, band)
    c.rect(4, 10, 44, 18, shade(col, 1.2), INK, 2, r=3)
    c.rect(21, 10, 27, 18, band)
    c.poly([(24, 10), (14, 2), (12, 8)], band, INK, 1.2)
    c.poly([(24, 10), (34, 2), (36, 8)], band, INK, 1.2)


def world_itembox(w, h):
    c = _c(w, h)
    _box(c, hexcol('#8d5bd6'), P.YELLOW)
    # A question mark made of an arc and a dot.
    c.shape(sd_arc(24, 25, 5, 3, 180, 405), P.WHITE)
    c.line(24, 30, 24, 33, 3, P.WHITE)
    c.circle(24, 37.5, 1.8, P.WHITE)
    return c


def world_goldenbox(w, h):
    c = _c(w, h)
    _box(c, P.GOLD, P.RED)
    c.poly(star_points(24, 30, 7, 3), P.WHITE, P.GOLD_DARK, 1)
    return c


def world_jail(w, h):
    """An overlay for the jail: the bar frame and a padlock sign on the top rail."""
    c = _c(w, h)
    dark, metal = hexcol('#2f3440'), hexcol('#6b7382')
    t = 16  # the bar line runs through the middle of the border tiles
    for x0, y0, x1, y1 in ((t - 4, t - 4, w - t + 4, t + 4), (t - 4, h - t - 4, w - t + 4, h - t + 4),
                           (t - 4, t - 4, t + 4, h - t + 4), (w - t - 4, t - 4, w - t + 4, h - t + 4)):
        c.rect(x0, y0, x1, y1, metal, dark, 1.5, r=3)
    # Seen from above, the bars are a row of posts along each rail.
    light = shade(metal, 1.35)
    for x in range(t + 8, w - t - 4, 8):
        for y in (t, h - t):
            c.circle(x, y, 2.6, light, dark, 1)
    for y in range(t + 8, h - t - 4, 8):
        for x in (t, w - t):
            c.circle(x, y, 2.6, light, dark, 1)
    for (x, y) in ((t, t), (w - t, t), (t, h - t), (w - t, h - t)):
        c.circle(x, y, 6, metal, dark, 1.5)
    sx = w / 2
    c.rect(sx - 30, 2, sx + 30, 28, hexcol('#f4e3b5'), INK, 2, r=4)
    c.shape(sd_arc(sx, 12, 5, 2.5, 180, 360), P.GREY_DARK)
    c.rect(sx - 7, 12, sx + 7, 23, P.GOLD, INK, 1.2, r=2)
    c.circle(sx, 17, 1.6, INK)
    for dx in (-20, 20):
        c.line(sx + dx - 4, 10, sx + dx + 4, 20, 2.5, P.RED)
        c.line(sx + dx - 4, 20, sx + dx + 4, 10, 2.5, P.RED)
    return c


def world_car(w, h):
    c = _c(w, h)
    body = P.RED
    c.ellipse(64, 58, 56, 5, P.SHADOW)
    c.rect(6, 26, 122, 52, body, INK, 2.5, r=10)
    c.poly([(30, 28), (42, 8), (92, 8), (106, 28)], shade(body, 1.1), INK, 2.5)
    c.poly([(38, 27), (46, 13), (64, 13), (64, 27)], hexcol('#bfeaf6'), INK, 1.5)
    c.poly([(70, 27), (70, 13), (88, 13), (98, 27)], hexcol('#bfeaf6'), INK, 1.5)
    c.rect(4, 34, 14, 40, P.YELLOW, INK, 1, r=2)          # head light (faces left)
    c.rect(116, 34, 124, 40, P.RED_DARK, INK, 1, r=2)
    for x in (32, 96):
        c.circle(x, 52, 10, P.BLACK, INK, 2)
        c.circle(x, 52, 4, P.GREY, INK, 1)
    c.line(60, 34, 70, 34, 2, shade(body, 0.7))
    return c


def world_computer(w, h):
    c = _c(w, h)
    c.rect(4, 40, 92, 62, hexcol('#8a6a4a'), INK, 2, r=2)
    c.rect(26, 4, 70, 36, P.GREY_DARK, INK, 2, r=3)
    c.rect(30, 8, 66, 32, hexcol('#173a5e'))
    for k in range(4):
        c.line(34, 12 + k * 5, 34 + 8 + (k * 7) % 22, 12 + k * 5, 2, hexcol('#57d3e8'))
    c.rect(44, 36, 52, 42, P.GREY_DARK, INK, 1)
    c.rect(24, 44, 72, 50, P.GREY_LIGHT, INK, 1.2, r=1)
    c.ellipse(82, 47, 4, 3, P.GREY_LIGHT, INK, 1)
    return c


def world_hologram(team):
    def f(w, h):
        c = _c(w, h)
        glow = hexcol('#57d3e8') if team == 'robber' else hexcol('#6f9cff')
        c.ellipse(w / 2, h - 10, 34, 8, P.GREY_DARK, INK, 2)
        c.ellipse(w / 2, h - 12, 28, 5, shade(glow, 1.3))
        c.poly([(w / 2 - 28, h - 12), (w / 2 + 28, h - 12), (w / 2 + 36, 6), (w / 2 - 36, 6)], with_alpha(glow, 0.18))
        look = CH.LOOKS[3] if team == 'robber' else CH.LOOKS[0]
        fig = Canvas(w, h)
        fig.push(w / 2, h - 14, 1.15)
        CH.draw_character(fig, look, CH.Pose())
        fig.pop()
        # Tint the figure to a see-through projection with scan lines.
        for y in range(h):
            for x in range(w):
                p = fig.px[y * w + x]
                if p[3] > 0:
                    lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]
                    a = p[3] * (0.65 if y % 3 else 0.35)
                    fig.px[y * w + x] = [glow[0] * (0.5 + lum * 0.6), glow[1] * (0.5 + lum * 0.6),
                                         glow[2] * (0.5 + lum * 0.6), a]
        c.blit(fig, 0, 0)
        return c
    return f


def world_blackboard(w, h):
    c = _c(w, h)
    wood = hexcol('#9a6233')
    c.rect(2, 2, w - 2, h - 10, wood, INK, 2, r=3)
    c.rect(7, 7, w - 7, h - 15, hexcol('#2f5a3f'))
    c.rect(10, h - 13, w - 10, h - 10, shade(wood, 1.2))
    c.rect(20, h - 15, 30, h - 12, P.WHITE, INK, 0.8)
    for x in (12, w - 16):
        c.rect(x, h - 10, x + 4, h, wood, INK, 1)
    return c


def world_billboard(w, h):
    """Frame of the billboard; the downloaded picture is drawn inside the light area."""
    c = _c(w, h)
    c.rect(18, h - 14, 24, h, P.GREY_DARK, INK, 1)
    c.rect(w - 24, h - 14, w - 18, h, P.GREY_DARK, INK, 1)
    c.rect(2, 2, w - 2, h - 12, P.GREY_DARK, INK, 2, r=3)
    c.rect(6, 6, w - 6, h - 16, hexcol('#f4f1ea'))
    for x in range(10, w - 6, 16):
        c.circle(x, 4, 1.8, P.YELLOW)
    return c


def world_spotlight(w, h):
    c = _c(w, h)
    cx, cy = w / 2, h / 2
    for k in range(10, 0, -1):
        c.circle(cx, cy, w / 2 * k / 10.0, hexcol('#fff3b0', 0.06))
    return c


def world_aim_marker(w, h):
    c = _c(w, h)
    c.shape(sd_ring(16, 16, 11, 3), hexcol('#ffffff', 0.9))
    c.shape(sd_ring(16, 16, 11, 1), P.RED)
    for a in range(0, 360, 90):
        r = math.radians(a)
        c.line(16 + math.cos(r) * 6, 16 + math.sin(r) * 6, 16 + math.cos(r) * 15, 16 + math.sin(r) * 15, 2, P.RED)
    return c


def world_shadow(w, h):
    c = _c(w, h)
    c.ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, hexcol('#000000', 0.28))
    return c


WALKER = CH.Look('WALKER', 'shared', P.SKIN[0], hexcol('#4cbf62'), hexcol('#6b4f2a'), 'beanie', hexcol('#2e8a45'),
                 hair=None, beard='moustache')


def world_walker(w, h):
    return CH.make_sheet(WALKER)


# ---------------------------------------------------------------- effects (4-frame strips of 64x64)

def _strip(draw):
    def f(w, h):
        c = _c(w, h)
        for i in range(4):
            fr = Canvas(64, 64)
            draw(fr, i)
            c.copy_in(fr, i * 64, 0)
        return c
    return f


def fx_puff(c, i):
    rng = random.Random(3)
    r0 = 8 + i * 5
    a = 0.9 - i * 0.2
    for k in range(6):
        ang = k * 60 + rng.uniform(-10, 10)
        x = 32 + math.cos(math.radians(ang)) * (6 + i * 5)
        y = 34 + math.sin(math.radians(ang)) * (4 + i * 4)
        c.circle(x, y, r0 * 0.6, hexcol('#eef0f4', a), hexcol('#9aa3b2', a), 1.2)


def _frame(draw, i):
    """One frame of a strip on its own, for an effect shown as a still sprite."""
    def f(w, h):
        c = _c(w, h)
        draw(c, i)
        return c
    return f


def fx_cauliflower_bits(c, i):
    rng = random.Random(11)
    for k in range(8):
        ang = math.radians(k * 45 + rng.uniform(-15, 15))
        d = 6 + i * 8
        x, y = 32 + math.cos(ang) * d, 32 + math.sin(ang) * d
        col = hexcol('#fbf6e4') if k % 2 else P.GREEN
        c.circle(x, y, 5 - i, with_alpha(col, 1 - i * 0.2), with_alpha(INK, 1 - i * 0.2), 1)


def fx_hearts(c, i):
    for k, (x, y) in enumerate(((24, 40), (40, 34), (32, 24))):
        yy = y - i * 6
        a = 1 - i * 0.2
        c.poly(icons._heart(x, yy, 7 - k), with_alpha(P.PINK if k % 2 else P.RED, a), with_alpha(INK, a), 1)


def fx_dash(c, i):
    for k in range(4):
        y = 16 + k * 10
        x0 = 8 + ((k * 13 + i * 9) % 20)
        c.line(x0, y, x0 + 24, y, 3, hexcol('#ffffff', 0.85), hexcol('#8fb8ff', 0.7), 1)


def fx_stars(c, i):
    for k in range(3):
        a = math.radians(i * 30 + k * 120)
        c.poly(star_points(32 + math.cos(a) * 16, 32 + math.sin(a) * 6, 6, 2.6), P.YELLOW, INK, 1)


def fx_flash(w, h):
    c = _c(w, h)
    for k in range(12, 0, -1):
        c.circle(w / 2, h / 2, w / 2 * k / 12.0, hexcol('#ffffff', 0.12))
    c.poly(star_points(w / 2, h / 2, w / 2 - 4, w / 6, 8), hexcol('#fffbe0', 0.9))
    return c


# ---------------------------------------------------------------- map particles (one particle each)

def fx_mist(w, h):
    """A soft wisp of cold mist, drifting up from the ice of a cold store."""
    c = _c(w, h)
    for k in range(8, 0, -1):
        c.ellipse(w / 2, h / 2, (w / 2 - 1) * k / 8.0, (h / 2 - 3) * k / 8.0, hexcol('#e6f4ff', 0.10))
    return c


def fx_smoke(w, h):
    """A grey puff of grill smoke, outlined so it reads against a dark market floor."""
    c = _c(w, h)
    rng = random.Random(5)
    for _ in range(4):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(2, w / 6)
        c.circle(w / 2 + math.cos(a) * d, h / 2 + math.sin(a) * d, w / 5, hexcol('#d3d6dc', 0.8),
                 hexcol('#7d8591', 0.8), 1)
    c.circle(w / 2, h / 2, w / 5, hexcol('#e4e7ec', 0.85))
    return c


def fx_firefly(w, h):
    """A glowing firefly: a bright core in a yellow-green halo."""
    c = _c(w, h)
    for k in range(6, 0, -1):
        c.circle(w / 2, h / 2, (w / 2 - 0.5) * k / 6.0, hexcol('#e8ff7a', 0.14))
    c.circle(w / 2, h / 2, w / 8, hexcol('#fffde0'))
    return c


def fx_confetti(w, h):
    """A handful of paper bits in the palette's bright colours."""
    c = _c(w, h)
    rng = random.Random(21)
    for col in (P.RED, P.YELLOW, P.GREEN, P.PINK, hexcol('#2f7fd0'), P.ORANGE):
        x, y = rng.uniform(3, w - 3), rng.uniform(3, h - 3)
        a = math.radians(rng.uniform(0, 180))
        dx, dy = math.cos(a) * 2.5, math.sin(a) * 2.5
        c.line(x - dx, y - dy, x + dx, y + dy, 2.2, col, INK, 0.6)
    return c


def fx_leaf(w, h):
    """A falling leaf from the park's trees."""
    c = _c(w, h)
    pts = [(w * 0.15, h * 0.55), (w * 0.45, h * 0.2), (w * 0.85, h * 0.3), (w * 0.6, h * 0.7), (w * 0.25, h * 0.8)]
    c.poly(pts, P.ORANGE, INK, 1)
    c.line(w * 0.2, h * 0.7, w * 0.75, h * 0.35, 0.8, shade(P.ORANGE, 0.6))
    return c


def prop_shadow(w, h):
    """The soft shadow under an avatar."""
    c = _c(w, h)
    for k in range(6, 0, -1):
        c.ellipse(w / 2, h / 2, (w / 2 - 2) * k / 6.0, (h / 2 - 2) * k / 6.0, hexcol('#000000', 0.07))
    return c


def prop_dash_efx(w, h):
    """Speed lines behind a dashing avatar."""
    c = _c(w, h)
    for k, (y, l) in enumerate(((18, 40), (30, 52), (42, 44), (52, 30))):
        c.line(w - 6 - l, y, w - 6, y, 4 - (k % 2), hexcol('#ffffff', 0.85))
    return c


def prop_puff_smoke(w, h):
    """The puff of a character or disguise change."""
    c = _c(w, h)
    rng = random.Random(11)
    for _ in range(9):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(8, w / 4)
        r = rng.uniform(w / 8, w / 5)
        c.circle(w / 2 + math.cos(a) * d, h / 2 + math.sin(a) * d, r, hexcol('#e9eef5', 0.85), hexcol('#9aa5b5'), 2)
    c.circle(w / 2, h / 2, w / 4, hexcol('#f7f9fc', 0.95))
    return c


# name -> (size px, function)
SPRITES = {
    'props/banana': ((64, 64), prop_banana),
    'props/shadow': ((64, 24), prop_shadow),
    'props/dash_efx': ((64, 64), prop_dash_efx),
    'props/PuffSmoke': ((96, 96), prop_puff_smoke),
    'props/moneybag': ((48, 48), world_moneybag),
    'props/cauliflower': ((64, 64), prop_cauliflower),
    'props/flashbang': ((64, 64), prop_flashbang),
    'props/catstun': ((64, 64), prop_catstun),
    'props/mud_small': ((96, 64), prop_mud_small),
    'props/ball': ((48, 48), prop_ball),
    'props/barrel': ((64, 64), prop_barrel),
    'props/crate': ((64, 64), prop_crate),
    'props/bin': ((64, 64), prop_bin),
    'props/plant': ((64, 64), prop_plant),
    'props/cone': ((64, 64), prop_cone),
    'props/hydrant': ((64, 64), prop_hydrant),
    'props/bush': ((64, 64), prop_bush),
    'props/bench': ((64, 32), prop_bench),
    'props/lamp_post': ((32, 64), prop_lamp_post),
    'props/awning_red': ((128, 32), prop_awning(P.RED)),
    'props/awning_blue': ((128, 32), prop_awning(hexcol('#2f7fd0'))),
    'world/moneybag': ((48, 48), world_moneybag),
    'world/kupang': ((32, 32), world_kupang),
    'world/kupang_candy': ((32, 32), world_kupang_candy),
    'world/kupang_spin': ((128, 32), _spin_strip(hexcol('#ffcf40'), hexcol('#f2b530'))),
    'world/kupang_candy_spin': ((128, 32), _spin_strip(P.ORANGE, hexcol('#fff3c4'))),
    'world/sparkle': ((16, 16), world_sparkle),
    'world/goldenbox_idle': ((192, 48), world_goldenbox_bob),
    'world/itembox': ((48, 48), world_itembox),
    'world/goldenbox': ((48, 48), world_goldenbox),
    'world/jail': ((320, 256), world_jail),
    'world/car': ((128, 64), world_car),
    'world/walker': ((256, 256), world_walker),
    'world/computer': ((96, 64), world_computer),
    'world/hologram_robber': ((96, 96), world_hologram('robber')),
    'world/hologram_police': ((96, 96), world_hologram('police')),
    'world/blackboard': ((96, 64), world_blackboard),
    'world/billboard': ((96, 64), world_billboard),
    'world/spotlight': ((128, 128), world_spotlight),
    'world/aim_marker': ((32, 32), world_aim_marker),
    'world/shadow': ((48, 16), world_shadow),
    'fx/puff_smoke': ((256, 64), _strip(fx_puff)),
    'fx/cauliflower_bits': ((256, 64), _strip(fx_cauliflower_bits)),
    'fx/hearts': ((256, 64), _strip(fx_hearts)),
    'fx/dash': ((256, 64), _strip(fx_dash)),
    'fx/stars': ((256, 64), _strip(fx_stars)),
    'fx/flash': ((128, 128), fx_flash),
    'fx/hearts_burst': ((64, 64), _frame(fx_hearts, 1)),
    'fx/cauliflower_burst': ((64, 64), _frame(fx_cauliflower_bits, 2)),
    'fx/stars_burst': ((64, 64), _frame(fx_stars, 0)),
    'fx/mist': ((48, 32), fx_mist),
    'fx/smoke': ((32, 32), fx_smoke),
    'fx/firefly': ((16, 16), fx_firefly),
    'fx/confetti': ((24, 24), fx_confetti),
    'fx/leaf': ((16, 16), fx_leaf),
}
# Props a disguised player can turn into, in order.
DISGUISE_PROPS = ['props/barrel', 'props/crate', 'props/bin', 'props/plant', 'props/cone', 'props/hydrant',
                  'props/bush']


def size_of(name):
    """World size (units) of a sprite, from its pixel size at 32 px per unit."""
    (w, h), _ = SPRITES[name]
    return w / 32.0, h / 32.0


def save_all(art_dir):
    for name, ((w, h), fn) in SPRITES.items():
        fn(w, h).save(os.path.join(art_dir, name + '.png'))
