"""UI pieces: panels, buttons, joystick, control icons, slots, rank badges, marks,
portraits, currency icons and the logo."""
import math
import os

from .canvas import Canvas, hexcol, shade, with_alpha, star_points, sd_arc, sd_ring
from . import palette as P
from . import characters as CH
from . import world as W

INK = P.INK


def _c(w, h):
    return Canvas(w, h)


def panel(w, h):
    """9-slice panel: keep 24 px borders when stretching."""
    c = _c(w, h)
    c.rect(2, 4, w - 2, h - 1, hexcol('#000000', 0.25), r=16)
    c.rect(2, 2, w - 2, h - 4, hexcol('#fff6e0'), INK, 2.5, r=16)
    c.rect(9, 9, w - 9, h - 11, None, hexcol('#f0d9a0'), 2, r=10)
    c.rect(11, 11, w - 11, h - 13, hexcol('#fff6e0'), r=9)
    return c


def button(state):
    base = {'normal': P.ORANGE, 'pressed': shade(P.ORANGE, 0.85), 'disabled': P.GREY}[state]

    def f(w, h):
        c = _c(w, h)
        down = 4 if state == 'pressed' else 0
        if state != 'pressed':
            c.rect(2, 8, w - 2, h - 2, shade(base, 0.6), INK, 2.5, r=14)
        c.rect(2, 2 + down, w - 2, h - 8 + down, base, INK, 2.5, r=14)
        c.rect(10, 6 + down, w - 10, 14 + down, with_alpha(P.WHITE, 0.35 if state != 'disabled' else 0.2), r=4)
        return c
    return f


def joystick_base(w, h):
    c = _c(w, h)
    cx, cy = w / 2, h / 2
    c.circle(cx, cy, w / 2 - 3, hexcol('#1a1620', 0.35), hexcol('#ffffff', 0.7), 3)
    c.shape(sd_ring(cx, cy, w / 2 - 22, 2), hexcol('#ffffff', 0.35))
    for a in (0, 90, 180, 270):
        r = math.radians(a)
        tip = (cx + math.cos(r) * (w / 2 - 9), cy + math.sin(r) * (w / 2 - 9))
        l = (cx + math.cos(r + 0.18) * (w / 2 - 19), cy + math.sin(r + 0.18) * (w / 2 - 19))
        rr = (cx + math.cos(r - 0.18) * (w / 2 - 19), cy + math.sin(r - 0.18) * (w / 2 - 19))
        c.poly([tip, l, rr], hexcol('#ffffff', 0.8))
    return c


def joystick_knob(w, h):
    c = _c(w, h)
    c.circle(w / 2, h / 2 + 2, w / 2 - 3, hexcol('#000000', 0.3))
    c.circle(w / 2, h / 2, w / 2 - 4, hexcol('#f4f1ea'), INK, 3)
    c.circle(w / 2, h / 2, w / 2 - 16, hexcol('#d5dae3'))
    c.ellipse(w / 2 - 8, h / 2 - 10, 9, 5, hexcol('#ffffff', 0.8))
    return c


def _round_icon(c, w, col):
    c.circle(w / 2, w / 2, w / 2 - 3, col, INK, 3)
    c.ellipse(w / 2 - 10, w / 2 - 22, 18, 8, hexcol('#ffffff', 0.3))


def icon_dash(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#57d3e8'))
    c.poly([(54, 14), (30, 52), (46, 52), (38, 82), (66, 40), (50, 40), (60, 14)], P.YELLOW, INK, 2.5)
    for k in range(3):
        c.line(14 + k * 2, 40 + k * 10, 26 + k * 2, 40 + k * 10, 3, P.WHITE)
    return c


def icon_item(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#8d5bd6'))
    c.blit(W.world_itembox(48, 48), 24, 22)
    return c


def icon_grab(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#ff9a3c'))
    skin = P.SKIN[0]
    c.rect(30, 40, 66, 76, skin, INK, 2.5, r=12)
    for k, fx in enumerate((33, 42, 51, 60)):
        c.line(fx + 2, 44, fx + 2, 24 + abs(k - 1.5) * 3, 8, skin, INK, 2.2)
    c.line(32, 58, 20, 46, 9, skin, INK, 2.2)
    c.line(30, 66, 66, 66, 2, shade(skin, 0.8))
    return c


def icon_throw(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#4cbf62'))
    c.shape(sd_arc(48, 66, 30, 5, 200, 330), hexcol('#ffffff', 0.9))
    c.poly([(76, 44), (82, 58), (68, 56)], hexcol('#ffffff', 0.9))
    c.blit(W.world_moneybag(48, 48), 14, 40)
    return c


def slot(team):
    def f(w, h):
        c = _c(w, h)
        if team == 'police':
            base, edge = P.POLICE_BLUE, P.POLICE_DARK
            c.rect(2, 2, w - 2, h - 2, base, INK, 2.5, r=12)
            c.rect(8, 8, w - 8, h / 2 - 2, with_alpha(P.WHITE, 0.2), r=6)
            c.poly(star_points(h / 2, h / 2, h / 2 - 12, h / 4 - 4), P.GOLD, INK, 1.5)
        else:
            def paint(x, y):
                return hexcol('#3b3f58') if int(y // 8) % 2 == 0 else hexcol('#2b2233')
            c.rect(2, 2, w - 2, h - 2, None, INK, 2.5, r=12, paint=paint)
            c.rect(h / 2 - 14, h / 2 - 6, h / 2 + 14, h / 2 + 4, P.BLACK, P.WHITE, 1.5, r=4)
            for ex in (h / 2 - 6, h / 2 + 6):
                c.circle(ex, h / 2 - 1, 2.5, P.WHITE)
        return c
    return f


RANK_COLS = [hexcol('#cd7f32'), hexcol('#c0c7d2'), P.GOLD, hexcol('#7fe3f0')]


def rank(n):
    def f(w, h):
        c = _c(w, h)
        col = RANK_COLS[n - 1]
        shield = [(32, 3), (58, 12), (56, 38), (32, 61), (8, 38), (6, 12)]
        c.poly(shield, col, INK, 2.5)
        c.poly([(32, 9), (52, 16), (50, 36), (32, 54)], shade(col, 1.25))
        for k in range(n):
            y = 40 - k * 8 - (4 - n) * 3
            c.poly([(18, y), (32, y - 8), (46, y), (46, y + 4), (32, y - 4), (18, y + 4)], P.WHITE, INK, 1.2)
        return c
    return f


def mark_jailed(w, h):
    c = _c(w, h)
    c.rect(4, 4, w - 4, h - 4, hexcol('#5d6575'), INK, 2.5, r=8)
    c.circle(w / 2, h / 2 + 4, 14, P.SKIN[1], INK, 2)
    c.rect(w / 2 - 12, h / 2 - 2, w / 2 + 12, h / 2 + 4, P.MASK, r=2)
    for x in range(12, w - 8, 10):
        c.rect(x, 4, x + 4, h - 4, hexcol('#2f3440'), INK, 1)
    c.rect(4, 4, w - 4, 10, hexcol('#2f3440'), INK, 1)
    return c


def mark_moneybag(w, h):
    c = _c(w, h)
    c.circle(w / 2, h / 2, w / 2 - 2, P.YELLOW, INK, 2)
    c.blit(W.world_moneybag(48, 48), (w - 48) // 2, (h - 48) // 2)
    return c


def mark_talking(w, h):
    c = _c(w, h)
    c.circle(w / 2, h / 2, w / 2 - 2, P.GREEN, INK, 2)
    c.rect(w / 2 - 5, 10, w / 2 + 5, 28, P.WHITE, INK, 1.5, r=5)
    c.shape(sd_arc(w / 2, 24, 9, 2.5, 0, 180), P.WHITE)
    c.line(w / 2, 33, w / 2, 38, 2.5, P.WHITE)
    c.line(w / 2 - 6, 38, w / 2 + 6, 38, 2.5, P.WHITE)
    return c


PORTRAIT_LOOKS = ['POL01', 'POL02', 'POL03', 'ROB01', 'ROB02', 'ROB03']
PORTRAIT_BGS = [hexcol('#8fb8ff'), hexcol('#ffd1e3'), hexcol('#b6e3a8'), hexcol('#ffe08a'), hexcol('#d7c2ff'),
                hexcol('#ffb38a')]


def portrait(i):
    def f(w, h):
        c = _c(w, h)
        look = next(l for l in CH.LOOKS if l.code == PORTRAIT_LOOKS[i])
        c.circle(w / 2, h / 2, w / 2 - 3, PORTRAIT_BGS[i], INK, 3)
        head = CH.make_head(look, int(w * 0.9))
        c.blit(head, int(w * 0.05), int(h * 0.07))
        return c
    return f


def currency(kind):
    def f(w, h):
        c = _c(w, h)
        if kind == 'kesh':
            c.circle(w / 2, h / 2, w / 2 - 2, P.MONEY_GREEN, INK, 2)
            c.circle(w / 2, h / 2, w / 2 - 8, shade(P.MONEY_GREEN, 1.25), shade(P.MONEY_GREEN, 0.7), 1.5)
            k = w / 48.0
            c.line(w / 2, 12 * k, w / 2, 36 * k, 2.5 * k, P.GREEN_DARK)
            c.shape(sd_arc(w / 2, 19 * k, 5.5 * k, 3 * k, 90, 360), P.GREEN_DARK)
            c.shape(sd_arc(w / 2, 29 * k, 5.5 * k, 3 * k, 270, 540), P.GREEN_DARK)
        elif kind == 'goldbar':
            c.poly([(4, h - 12), (w - 4, h - 12), (w - 12, 14), (12, 14)], P.GOLD, INK, 2)
            c.poly([(16, 18), (w - 16, 18), (w - 18, 24), (18, 24)], shade(P.GOLD, 1.4))
        else:
            c.blit(W.world_kupang(32, 32), (w - 32) // 2, (h - 32) // 2)
        return c
    return f


# ---------------------------------------------------------------- logo

def _ellipse_pts(cx, cy, rx, ry, a0=0, a1=360, n=28):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


# Letters as strokes in a 10 x 14 box (y down).
LETTERS = {
    'K': [[(0, 0), (0, 14)], [(9, 0), (1, 7), (9, 14)]],
    'O': [_ellipse_pts(5, 7, 5, 7)],
    'P': [[(0, 14), (0, 0), (5, 0)] + _ellipse_pts(5, 3.75, 4, 3.75, -90, 90, 12) + [(0, 7.5)]],
    'R': [[(0, 14), (0, 0), (5, 0)] + _ellipse_pts(5, 3.75, 4, 3.75, -90, 90, 12) + [(0, 7.5)], [(4, 7.5), (9, 14)]],
    'A': [[(0, 14), (5, 0), (10, 14)], [(2.2, 9), (7.8, 9)]],
    'T': [[(0, 0), (10, 0)], [(5, 0), (5, 14)]],
}


def _u_strokes():
    # Down the left side, round the bottom, up the right side.
    bottom = [(x, 18 - y) for x, y in _ellipse_pts(5, 9, 5, 5, 180, 360, 16)[1:]]
    return [[(0, 0), (0, 9)] + bottom + [(10, 0)]]


LETTERS['U'] = _u_strokes()


def logo(w, h):
    c = _c(w, h)
    word = 'KOPRATU'
    scale = 4.6
    adv = 14 * scale
    x0 = (w - (len(word) * adv - 4 * scale)) / 2
    y0 = 30
    strokes = []
    for i, ch in enumerate(word):
        ox = x0 + i * adv
        wob = (-1) ** i * 3
        for line in LETTERS[ch]:
            strokes.append([(ox + x * scale, y0 + wob + y * scale) for x, y in line])
    segs = [(a, b) for line in strokes for a, b in zip(line, line[1:])]
    # Shadow, outline, fill, highlight: each over all strokes so joints stay clean.
    for dx, dy, width, col in ((4, 6, 22, hexcol('#000000', 0.35)), (0, 0, 22, INK), (0, 0, 14, P.YELLOW)):
        for (ax, ay), (bx, by) in segs:
            c.line(ax + dx, ay + dy, bx + dx, by + dy, width, col)
    for (ax, ay), (bx, by) in segs:
        c.line(ax - 1.5, ay - 2, bx - 1.5, by - 2, 4, hexcol('#fffbe0', 0.8))
    for x, y, r in ((18, 30, 12), (w - 20, h - 34, 10)):
        c.poly(star_points(x, y, r, r * 0.35, 4), hexcol('#fffbe0'), P.GOLD_DARK, 1.5)
    return c


def _speaker(c, w, on):
    _round_icon(c, w, P.POLICE_LIGHT if on else P.GREY)
    c.poly([(24, 38), (36, 38), (52, 24), (52, 72), (36, 58), (24, 58)], P.WHITE, INK, 2.5)
    if on:
        for r in (12, 22):
            c.shape(sd_arc(54, 48, r, 4, -50, 50), P.WHITE)
    else:
        c.line(60, 36, 80, 60, 6, P.RED, INK, 1.5)
        c.line(80, 36, 60, 60, 6, P.RED, INK, 1.5)


def hearing(on):
    def f(w, h):
        c = _c(w, h)
        _speaker(c, w, on)
        return c
    return f


def voice(on):
    def f(w, h):
        c = _c(w, h)
        _round_icon(c, w, P.GREEN if on else P.GREY)
        c.rect(38, 18, 58, 56, P.WHITE, INK, 2.5, r=10)
        c.shape(sd_arc(48, 46, 18, 4.5, 0, 180), P.WHITE)
        c.line(48, 64, 48, 74, 4.5, P.WHITE)
        c.line(36, 76, 60, 76, 4.5, P.WHITE)
        if not on:
            c.line(24, 78, 74, 18, 7, P.RED, INK, 1.5)
        return c
    return f


def toggle_pet(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#f2a541'))
    c.ellipse(48, 60, 15, 12, P.BROWN_DARK)
    for x, y in ((30, 42), (41, 32), (55, 32), (66, 42)):
        c.ellipse(x, y, 6, 7.5, P.BROWN_DARK)
    return c


def wheel_button(w, h):
    c = _c(w, h)
    _round_icon(c, w, P.YELLOW)
    for k in range(8):
        a = math.radians(k * 45 + 22.5)
        c.circle(48 + math.cos(a) * 30, 48 + math.sin(a) * 30, 6, P.WHITE, INK, 1.5)
    c.circle(48, 48, 16, hexcol('#ffd447'), INK, 2)
    for ex in (42, 54):
        c.ellipse(ex, 45, 2, 3, INK)
    c.shape(sd_arc(48, 49, 7, 2.5, 20, 160), INK)
    return c


def button_interact(w, h):
    c = _c(w, h)
    _round_icon(c, w, hexcol('#2f5a3f'))
    c.rect(20, 22, 76, 60, P.WHITE, INK, 2.5, r=10)
    c.poly([(32, 58), (30, 74), (46, 58)], P.WHITE, INK, 2)
    c.rect(30, 34, 30 + 36, 38, P.GREY_DARK, r=2)
    c.rect(30, 44, 30 + 24, 48, P.GREY_DARK, r=2)
    c.rect(24, 56, 46, 60, P.WHITE)
    return c


def boost(w, h):
    c = _c(w, h)
    c.circle(w / 2, h / 2, w / 2 - 3, P.GOLD, INK, 3)
    c.circle(w / 2, h / 2, w / 2 - 10, shade(P.GOLD, 1.3), P.GOLD_DARK, 2)
    k = w / 64.0
    c.poly([(32 * k, 12 * k), (50 * k, 32 * k), (39 * k, 32 * k), (39 * k, 52 * k), (25 * k, 52 * k),
            (25 * k, 32 * k), (14 * k, 32 * k)], P.GREEN, INK, 2)
    return c


def icon_golden_box(w, h):
    c = _c(w, h)
    _round_icon(c, w, P.GOLD)
    c.blit(W.world_goldenbox(48, 48), 24, 22)
    return c


def aim_marker(w, h):
    """The throw aim: a chevron pointing left (the avatar turns it towards the aim)."""
    c = _c(w, h)
    c.poly([(6, h / 2), (30, 8), (30, 18), (18, h / 2), (30, h - 18), (30, h - 8)], with_alpha(P.WHITE, 0.9), INK, 2)
    c.poly([(24, h / 2), (42, 14), (42, 22), (34, h / 2), (42, h - 22), (42, h - 14)], with_alpha(P.YELLOW, 0.9), INK, 2)
    return c


def quickchat_bubble(w, h):
    c = _c(w, h)
    c.poly([(w / 2 - 10, h - 18), (w / 2 + 10, h - 18), (w / 2, h - 3)], P.WHITE, INK, 2.5)
    c.rect(4, 4, w - 4, h - 16, P.WHITE, INK, 3, r=16)
    c.poly([(w / 2 - 8, h - 19), (w / 2 + 8, h - 19), (w / 2, h - 7)], P.WHITE)
    return c


def role_banner(team, won):
    """The end screen's result banner: the side's colours, stars for a win, clouds for a loss."""
    def f(w, h):
        c = _c(w, h)
        if team == 'robber':
            main = hexcol('#f58f3c') if won else hexcol('#8a7f8f')
        else:
            main = P.POLICE_BLUE if won else hexcol('#7c86a0')
        c.rect(8, 8, w - 8, h - 8, main, INK, 6, r=34)
        c.rect(30, 22, w - 30, 40, with_alpha(P.WHITE, 0.3), r=8)
        for x in (70, w - 70):
            if won:
                c.poly(star_points(x, h / 2, 40, 16), P.GOLD, INK, 4)
            else:
                for dx, dy, r in ((-18, 6, 16), (0, -6, 22), (20, 6, 16)):
                    c.circle(x + dx, h / 2 + dy, r, hexcol('#b9c2cf'), INK, 3)
        return c
    return f


def result_panel(team, won):
    """Background for the win / lose banner; the title text is a label on top of it."""
    def f(w, h):
        c = _c(w, h)
        if team == 'robber':
            main, dark = (hexcol('#f58f3c'), hexcol('#a4532a')) if won else (hexcol('#8a7f8f'), hexcol('#4d4552'))
        else:
            main, dark = (P.POLICE_BLUE, P.POLICE_DARK) if won else (hexcol('#7c86a0'), hexcol('#454c60'))
        # Ribbon ends, then the main band.
        for s in (-1, 1):
            x = w / 2 + s * (w / 2 - 70)
            c.poly([(x - 60 * s, 110), (x + 60 * s, 110), (x + 30 * s, 170), (x + 60 * s, 230), (x - 60 * s, 230)],
                   dark, INK, 4)
        c.rect(90, 70, w - 90, 250, main, INK, 5, r=26)
        c.rect(110, 86, w - 110, 100, with_alpha(P.WHITE, 0.3), r=6)
        if won:
            rng = __import__('random').Random(5 if team == 'robber' else 6)
            for _ in range(40):
                x, y = rng.uniform(20, w - 20), rng.uniform(8, h - 8)
                if 80 < y < 260 and 80 < x < w - 80:
                    continue
                col = rng.choice((P.YELLOW, P.PINK, P.CYAN, P.GREEN, P.WHITE))
                c.push(x, y, 1.0, rng.uniform(0, 180))
                c.rect(-6, -3, 6, 3, col, INK, 1)
                c.pop()
            for x in (w / 2 - 120, w / 2, w / 2 + 120):
                c.poly(star_points(x, 40, 30 if x == w / 2 else 22, 12 if x == w / 2 else 9), P.GOLD, INK, 3)
        else:
            for x in (w / 2 - 90, w / 2 + 90):
                for dx, dy, r in ((-22, 6, 20), (0, -6, 26), (24, 6, 20)):
                    c.circle(x + dx, 40 + dy, r, hexcol('#b9c2cf'), INK, 3)
                for k in range(3):
                    c.line(x - 16 + k * 16, 70, x - 20 + k * 16, 62, 3, P.CYAN)
        # The side emblem: a police star or a robber mask.
        for s in (-1, 1):
            ex = w / 2 + s * (w / 2 - 170)
            if team == 'police':
                c.poly(star_points(ex, 160, 48, 22), P.GOLD if won else P.GREY_LIGHT, INK, 4)
            else:
                c.rect(ex - 50, 140, ex + 50, 180, P.MASK, P.WHITE, 3, r=14)
                for e in (-22, 22):
                    c.ellipse(ex + e, 160, 11, 8, P.WHITE)
        return c
    return f


def catch_panel(side):
    """The short panel at a catch: the officer's "gotcha" (blue, a gold star and handcuffs) or the caught
    robber's "busted" (grey-orange behind jail bars). The words are a label on top of the band."""
    def f(w, h):
        c = _c(w, h)
        if side == 'police':
            main, dark = P.POLICE_BLUE, P.POLICE_DARK
        else:
            main, dark = hexcol('#c9793a'), hexcol('#6b3f22')
        c.rect(6, 10, w - 6, h - 4, hexcol('#000000', 0.3), r=30)
        c.rect(6, 6, w - 6, h - 10, main, INK, 5, r=30)
        c.rect(26, 18, w - 26, 32, with_alpha(P.WHITE, 0.3), r=6)
        for s in (-1, 1):
            ex = w / 2 + s * (w / 2 - 78)
            cy = (h - 4) / 2
            if side == 'police':
                c.poly(star_points(ex, cy, 46, 20), P.GOLD, INK, 4)
            else:
                c.rect(ex - 44, cy - 44, ex + 44, cy + 44, dark, INK, 4, r=10)
                for k in range(4):
                    bx = ex - 30 + k * 20
                    c.line(bx, cy - 40, bx, cy + 40, 6, P.GREY_LIGHT)
        if side == 'police':
            # Handcuffs between the words and the right star.
            for dx in (-16, 16):
                c.circle(w / 2 + 230 + dx, h / 2 + 26, 14, None, P.GREY_LIGHT, 5)
        return c
    return f


SPRITES = {
    'ui/panel': ((96, 96), panel),
    'ui/button_normal': ((192, 64), button('normal')),
    'ui/button_pressed': ((192, 64), button('pressed')),
    'ui/button_disabled': ((192, 64), button('disabled')),
    'ui/joystick_base': ((160, 160), joystick_base),
    'ui/joystick_handle': ((80, 80), joystick_knob),
    'ui/ButtonDash': ((96, 96), icon_dash),
    'ui/ButtonItem': ((96, 96), icon_item),
    'ui/ButtonGrab': ((96, 96), icon_grab),
    'ui/ButtonThrow': ((96, 96), icon_throw),
    'ui/ButtonInteract': ((96, 96), button_interact),
    'ui/TogglePet': ((96, 96), toggle_pet),
    'ui/WheelButton': ((96, 96), wheel_button),
    'ui/HearingOn': ((96, 96), hearing(True)),
    'ui/HearingOff': ((96, 96), hearing(False)),
    'ui/VoiceOn': ((96, 96), voice(True)),
    'ui/VoiceOff': ((96, 96), voice(False)),
    'ui/boost': ((64, 64), boost),
    'ui/slot_police': ((256, 64), slot('police')),
    'ui/slot_robber': ((256, 64), slot('robber')),
    'ui/rank_1': ((64, 64), rank(1)),
    'ui/rank_2': ((64, 64), rank(2)),
    'ui/rank_3': ((64, 64), rank(3)),
    'ui/rank_4': ((64, 64), rank(4)),
    'ui/jailed': ((64, 64), mark_jailed),
    'ui/moneybag': ((48, 48), mark_moneybag),
    'ui/talking': ((48, 48), mark_talking),
    'ui/currency_kesh': ((48, 48), currency('kesh')),
    'ui/currency_goldbar': ((48, 48), currency('goldbar')),
    'ui/currency_kupang': ((48, 48), currency('kupang')),
    'ui/RobberWinPanel': ((900, 300), result_panel('robber', True)),
    'ui/RobberLosePanel': ((900, 300), result_panel('robber', False)),
    'ui/PoliceWinPanel': ((900, 300), result_panel('police', True)),
    'ui/PoliceLosePanel': ((900, 300), result_panel('police', False)),
    'ui/PoliceGotcha': ((720, 180), catch_panel('police')),
    'ui/RobberBusted': ((720, 180), catch_panel('robber')),
    'ui/logo': ((560, 160), logo),
    'ui/ButtonGoldenBox': ((96, 96), icon_golden_box),
    'ui/aim_marker': ((48, 48), aim_marker),
    'ui/quickchat_bubble': ((160, 64), quickchat_bubble),
    'ui/policeWin': ((1040, 220), role_banner('police', True)),
    'ui/policeLose': ((1040, 220), role_banner('police', False)),
    'ui/robberWin': ((1040, 220), role_banner('robber', True)),
    'ui/robberLose': ((1040, 220), role_banner('robber', False)),
}
for _i in range(6):
    SPRITES['ui/P%02d' % (_i + 1)] = ((128, 128), portrait(_i))
# The avatar's rank badge names its pictures without the underscore the lobby slots use.
for _n in range(1, 5):
    SPRITES['ui/rank%d' % _n] = ((64, 64), rank(_n))


def save_all(art_dir):
    for name, ((w, h), fn) in SPRITES.items():
        fn(w, h).save(os.path.join(art_dir, name + '.png'))
