"""Tutorial pictures (320 x 180): small scenes built from the game's own sprites."""
import math
import os

from .canvas import Canvas, hexcol, star_points
from . import palette as P
from . import characters as CH
from . import icons
from . import world as W

LOOK = {l.code: l for l in CH.LOOKS}


def _stage(w, h, floor=hexcol('#cfe8b8')):
    c = Canvas(w, h)
    c.rect(2, 2, w - 2, h - 2, floor, P.INK, 3, r=14)
    return c


def _char(c, code, x, y, pose=None, k=1.6, face_right=False):
    c.push(x, y, k, flipx=face_right)
    CH.draw_character(c, LOOK[code], pose or CH.Pose())
    c.pop()


def _arrow(c, x0, y0, x1, y1, col=P.WHITE):
    c.line(x0, y0, x1, y1, 6, col, P.INK, 2)
    a = math.atan2(y1 - y0, x1 - x0)
    pts = [(x1 + math.cos(a) * 10, y1 + math.sin(a) * 10),
           (x1 + math.cos(a + 2.4) * 12, y1 + math.sin(a + 2.4) * 12),
           (x1 + math.cos(a - 2.4) * 12, y1 + math.sin(a - 2.4) * 12)]
    c.poly(pts, col, P.INK, 2)


def tut_moneybag(w, h):
    """Robbers: grab the money bag and hold it until the clock runs out."""
    c = _stage(w, h)
    run = CH.poses('run')[1]
    _char(c, 'ROB01', 130, 150, run)
    c.blit(W.world_moneybag(48, 48), 150, 60)
    _char(c, 'POL01', 270, 150, run)
    # The hold clock.
    c.circle(60, 70, 36, P.WHITE, P.INK, 3)
    c.poly([(60, 70)] + [(60 + 32 * math.cos(math.radians(a)), 70 + 32 * math.sin(math.radians(a)))
                         for a in range(-90, 181, 10)], hexcol('#ffd84a'))
    c.line(60, 70, 60, 44, 4, P.INK)
    c.line(60, 70, 78, 70, 4, P.INK)
    return c


def tut_catch(w, h):
    """Police: touch a robber to catch it."""
    c = _stage(w, h, hexcol('#d9dde6'))
    _char(c, 'POL02', 120, 150, CH.poses('dash')[0], face_right=True)
    _char(c, 'ROB02', 200, 150, CH.poses('fall')[1])
    for k, (x, y) in enumerate(((168, 60), (196, 40), (226, 62))):
        c.poly(star_points(x, y, 12, 5), P.YELLOW, P.INK, 1.5)
    return c


def tut_rescue(w, h):
    """Free robbers release a jailed team-mate by standing next to the bars."""
    c = _stage(w, h, hexcol('#d9dde6'))
    c.rect(150, 30, 300, 165, hexcol('#9a9fa8'), P.INK, 2, r=6)
    for x in range(150, 301, 14):
        c.line(x, 30, x, 165, 5, hexcol('#5b6270'), P.INK, 1.2)
    _char(c, 'ROB03', 230, 150, CH.Pose(mouth='o'))
    _char(c, 'ROB01', 90, 150, CH.Pose(arms=(-60, 10)), face_right=True)
    # The release bar over the prisoner.
    c.rect(190, 40, 270, 54, P.WHITE, P.INK, 2, r=6)
    c.rect(193, 43, 245, 51, P.GREEN, r=4)
    return c


def tut_items(w, h):
    """Item boxes give one item: radar, boots, banana, disguises and more."""
    c = _stage(w, h, hexcol('#f4e3b5'))
    box = W.world_itembox(48, 48)
    c.blit(box, 40, 66)
    _arrow(c, 100, 90, 130, 90)
    for i, item in enumerate((0, 1, 3, 9)):
        icon = Canvas(128, 128)
        icon.push(0, 0, 1.28)
        icons.ITEMS[item](icon)
        icon.pop()
        c.blit(icon.scaled_down(2), 146 + (i % 2) * 74, 24 + (i // 2) * 70)
    return c


SPRITES = {
    'ui/tutorial_1': ((320, 180), tut_moneybag),
    'ui/tutorial_2': ((320, 180), tut_catch),
    'ui/tutorial_3': ((320, 180), tut_rescue),
    'ui/tutorial_4': ((320, 180), tut_items),
}


def save_all(art_dir):
    for name, ((w, h), fn) in SPRITES.items():
        fn(w, h).save(os.path.join(art_dir, name + '.png'))
