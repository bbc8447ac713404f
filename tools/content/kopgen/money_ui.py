"""The money screens' pictures: the piggy bank's money slot at six fill levels and its claimed mark, the
chest, the reward card's back, and the stand-in advert's screen and banner."""
import os

from .canvas import Canvas, hexcol, shade
from . import palette as P
from . import world as W

INK = P.INK


def piggy_fill(level):
    """A jar of kupang, filled `level` fifths (0 empty, 5 full)."""
    def f(w, h):
        c = Canvas(w, h)
        c.rect(14, 18, w - 14, h - 6, hexcol('#dfeaf5', 0.55), INK, 2.5, r=12)
        if level > 0:
            top = (h - 10) - (h - 32) * level / 5.0
            c.rect(18, top, w - 18, h - 10, P.GOLD, None, r=8)
            c.rect(18, top, w - 18, top + 5, shade(P.GOLD, 1.35), None, r=2)
            for i in range(level):
                c.blit(W.world_kupang(24, 24), int(w / 2 - 12 + (i % 2) * 10 - 5), int(h - 36 - i * (h - 40) / 6.0))
        c.rect(10, 10, w - 10, 22, P.BROWN, INK, 2, r=4)
        return c
    return f


def piggy_claimed(w, h):
    c = Canvas(w, h)
    c.circle(w / 2, h / 2, w / 2 - 6, hexcol('#000000', 0.45))
    c.line(w * 0.28, h * 0.52, w * 0.44, h * 0.68, 7, P.GREEN, INK, 2)
    c.line(w * 0.44, h * 0.68, w * 0.74, h * 0.34, 7, P.GREEN, INK, 2)
    return c


def piggy_chest(w, h):
    c = Canvas(w, h)
    c.rect(8, h * 0.42, w - 8, h - 8, P.BROWN, INK, 2.5, r=6)
    c.rect(8, h * 0.18, w - 8, h * 0.46, shade(P.BROWN, 1.2), INK, 2.5, r=10)
    c.rect(w / 2 - 9, h * 0.36, w / 2 + 9, h * 0.58, P.GOLD, INK, 2, r=3)
    c.rect(14, h * 0.42, w - 14, h * 0.48, P.GOLD_DARK, None)
    return c


def piggy_card(w, h):
    c = Canvas(w, h)
    c.rect(4, 4, w - 4, h - 4, P.PURPLE, INK, 2.5, r=10)
    c.circle(w / 2, h / 2, w / 3, shade(P.PURPLE, 1.3), INK, 2)
    c.rect(w / 2 - 5, h / 2 - 16, w / 2 + 5, h / 2 + 6, P.WHITE, None, r=3)
    c.circle(w / 2, h / 2 + 14, 5, P.WHITE)
    return c


def advert_screen(w, h):
    """What the stand-in advert plays: the game's logo colours and a bag of money, no third-party art."""
    c = Canvas(w, h)
    c.rect(0, 0, w, h, hexcol('#1e2a4a'), INK, 4, r=18)
    for i in range(6):
        c.rect(0, h * i / 6.0, w, h * i / 6.0 + 6, hexcol('#26365a'), None)
    c.circle(w / 2, h / 2, h / 3, P.GOLD, INK, 4)
    c.circle(w / 2, h / 2, h / 3 - 16, shade(P.GOLD, 1.3), P.GOLD_DARK, 3)
    c.blit(W.world_kupang(64, 64), int(w / 2 - 32), int(h / 2 - 32))
    return c


def advert_banner(w, h):
    c = Canvas(w, h)
    c.rect(2, 2, w - 2, h - 2, P.ORANGE, INK, 3, r=10)
    for i in range(5):
        c.blit(W.world_kupang(32, 32), int(40 + i * (w - 110) / 4.0), int(h / 2 - 16))
    return c


SPRITES = {
    'ui/piggy_claimed': ((96, 96), piggy_claimed),
    'ui/piggy_chest': ((96, 96), piggy_chest),
    'ui/piggy_card': ((96, 96), piggy_card),
    'ui/advert_screen': ((720, 405), advert_screen),
    'ui/advert_banner': ((728, 90), advert_banner),
}
for _level in range(6):
    SPRITES['ui/piggy_fill_%d' % _level] = ((96, 96), piggy_fill(_level))


def save_all(art_dir):
    for name, ((w, h), fn) in SPRITES.items():
        fn(w, h).save(os.path.join(art_dir, name + '.png'))
