"""Pets: same sheet layout as the characters (idle, run, dash, fall; 4 frames of 64x64),
facing LEFT, feet at (32, FEET_Y). The bird flies: its wings beat in the run frames."""
import math
import os

from .canvas import Canvas, hexcol, shade, star_points, sd_arc
from . import palette as P
from .characters import FRAME, FEET_Y, ROWS

INK = P.INK


class PetPose:
    def __init__(self, bob=0.0, lean=0.0, step=0.0, blink=False, dizzy=None, wing=0.0, stretch=1.0, lines=0,
                 drop=0.0):
        self.bob, self.lean, self.step, self.blink, self.drop = bob, lean, step, blink, drop
        self.dizzy, self.wing, self.stretch, self.lines = dizzy, wing, stretch, lines


def _eye(c, x, y, blink, r=2.0):
    if blink:
        c.line(x - 2, y, x + 2, y, 1.3, INK)
    else:
        c.ellipse(x, y, r * 0.8, r, INK)
        c.circle(x + 0.5, y - 0.8, 0.6, P.WHITE)


def _legs(c, xs, y, step, col, length=6):
    for k, x in enumerate(xs):
        a = math.radians(step * (1 if k % 2 == 0 else -1))
        c.line(x, y, x + math.sin(a) * length, y + math.cos(a) * length, 3.6, col, INK, 1.0)


def draw_cat(c, pose, col=hexcol('#f2a541')):
    by = -10 + pose.bob
    c.line(11, by - 1, 17, by - 9 - pose.step * 0.1, 3, col, INK, 1.0)                   # tail
    _legs(c, (-7, -2, 4, 8), by + 3, pose.step, shade(col, 0.9))
    c.ellipse(0, by, 11 * pose.stretch, 6, col, INK, 1.2)
    for x in (-3, 3):
        c.line(x, by - 5, x + 1, by - 1, 1.5, shade(col, 0.7))                             # stripes
    hx, hy = -11, by - 8
    c.poly([(hx - 7, hy - 3), (hx - 6, hy - 12), (hx - 1, hy - 6)], col, INK, 1.0)         # ears
    c.poly([(hx + 1, hy - 6), (hx + 6, hy - 12), (hx + 7, hy - 3)], col, INK, 1.0)
    c.circle(hx, hy, 7.5, col, INK, 1.2)
    _eye(c, hx - 4, hy - 1, pose.blink)
    _eye(c, hx + 1.5, hy - 1, pose.blink)
    c.poly([(hx - 2.5, hy + 2), (hx - 0.5, hy + 2), (hx - 1.5, hy + 3.2)], P.PINK)
    for dy in (-0.5, 1.5):
        c.line(hx - 9, hy + 2 + dy, hx - 5, hy + 2.5, 0.7, INK)
    return hx, hy


def draw_dog(c, pose, col=hexcol('#c98b55')):
    by = -10 + pose.bob
    c.line(11, by - 2, 16, by - 8 + math.sin(math.radians(pose.step * 4)) * 2, 3, col, INK, 1.0)
    _legs(c, (-7, -2, 4, 8), by + 3, pose.step, shade(col, 0.9))
    c.ellipse(0, by, 12 * pose.stretch, 6.5, col, INK, 1.2)
    c.ellipse(3, by - 2, 4, 3, P.WHITE)
    hx, hy = -11, by - 8
    c.ellipse(hx - 4, hy + 2, 5, 3.5, shade(col, 1.2), INK, 1.0)                            # snout
    c.circle(hx, hy - 1, 7, col, INK, 1.2)
    c.ellipse(hx + 4, hy + 1, 3, 6, shade(col, 0.6), INK, 1.0)                              # ear
    _eye(c, hx - 3, hy - 3, pose.blink)
    c.circle(hx - 8.5, hy + 1, 1.6, INK)                                                    # nose
    c.ellipse(hx - 5, hy + 5, 1.4, 1.8, P.PINK, INK, 0.5)                                   # tongue
    c.rect(hx - 2, hy + 4, hx + 5, hy + 6, P.RED, INK, 0.5, r=1)                           # collar
    return hx, hy


def draw_turtle(c, pose, col=hexcol('#66b85a')):
    by = -9 + pose.bob
    _legs(c, (-7, -2, 3, 7), by + 2, pose.step * 0.6, shade(col, 0.9), length=5)
    c.poly([(9, by + 1), (15, by + 3), (9, by + 4)], col, INK, 0.8)                        # tail
    hx, hy = -13 + pose.step * 0.05, by - 1
    c.line(-8, by, hx, hy, 5, col, INK, 1.0)
    c.circle(hx, hy, 5, col, INK, 1.2)
    _eye(c, hx - 2, hy - 1.5, pose.blink, 1.6)
    c.shape(sd_arc(hx - 2, hy + 1.5, 2, 0.9, 20, 160), INK)
    shell = hexcol('#a4743d')
    c.ellipse(1, by - 3, 11 * pose.stretch, 8, shell, INK, 1.2)
    c.rect(-10, by + 1, 12, by + 4, shade(shell, 1.25), INK, 0.8, r=1.5)
    for sx, sy in ((-4, -5), (2, -7), (7, -3), (1, -2)):
        c.circle(sx, by + sy, 2.3, shade(shell, 0.8))
    return hx, hy


def draw_bird(c, pose, col=hexcol('#5ab8f0')):
    # The bird hovers above the ground; its shadow stays below.
    by = -22 + pose.bob
    wing = pose.wing
    c.poly([(7, by), (15, by - 3), (14, by + 3)], shade(col, 0.8), INK, 1.0)               # tail
    # Far wing, body, near wing.
    _wing(c, 2, by - 2, wing + 15, shade(col, 0.75))
    c.ellipse(0, by, 9 * pose.stretch, 7, col, INK, 1.2)
    c.ellipse(-2, by + 3, 5, 3, hexcol('#fff3c4'))
    hx, hy = -7, by - 5
    c.circle(hx, hy, 5.5, col, INK, 1.2)
    c.poly([(hx - 5, hy - 1), (hx - 11, hy + 1), (hx - 5, hy + 2.5)], P.ORANGE, INK, 0.8)  # beak
    _eye(c, hx - 1.5, hy - 1, pose.blink, 1.6)
    c.poly([(hx, hy - 5), (hx + 2, hy - 10), (hx + 3, hy - 5)], P.RED, INK, 0.6)           # crest
    _wing(c, 0, by - 1, wing, shade(col, 1.15))
    for x in (-2, 2):
        c.line(x, by + 6, x, by + 9, 1.4, P.ORANGE)
    return hx, hy


def _wing(c, x, y, ang, col):
    c.push(x, y, 1.0, ang)
    c.poly([(0, 0), (8, -4), (12, -12), (3, -9), (-2, -3)], col, INK, 1.0)
    c.pop()


PETS = {'PET01': draw_cat, 'PET02': draw_dog, 'PET03': draw_turtle, 'PET04': draw_bird}


def poses(code, row):
    fly = code == 'PET04'
    if row == 'idle':
        if fly:
            return [PetPose(bob=b, wing=w) for b, w in ((0, -10), (-1, 10), (-1.5, 25), (-0.5, 5))]
        return [PetPose(bob=b, blink=(i == 3)) for i, b in enumerate((0, -0.5, -0.8, -0.5))]
    if row == 'run':
        if fly:
            return [PetPose(bob=b, wing=w, lean=-8) for b, w in ((0, -35), (-2, 5), (-3, 45), (-1, 10))]
        return [PetPose(bob=-abs(math.sin(i * math.pi / 2 + 0.8)) * 1.5, lean=-5,
                        step=35 * math.sin(i * math.pi / 2 + 0.8)) for i in range(4)]
    if row == 'dash':
        return [PetPose(bob=-1, lean=-15, step=45 * (1 if i % 2 else -1), wing=-40 if i % 2 else 50,
                        stretch=1.15, lines=3 - i % 2) for i in range(4)]
    if row == 'fall':
        # Everyone ends on its back, feet up; the bird drops to the ground first.
        angles = (30, 120, 180, 180) if fly else (30, 90, 180, 180)
        drops = (4, 10, 14, 14) if fly else (0, 0, 0, 0)
        return [PetPose(lean=a, blink=(i > 1), dizzy=(None if i == 0 else i * 40), wing=60, drop=drops[i])
                for i, a in enumerate(angles)]
    raise ValueError(row)


def draw_pet(c, code, pose):
    c.ellipse(0, 0, 10, 2.5, P.SHADOW)
    # Turn about the middle of the body. Upside down, lift it so the back stays above the ground;
    # a falling bird drops to the ground first.
    body_y = -22.0 if code == 'PET04' else -10.0
    centre = body_y + pose.drop - (9.0 if abs(pose.lean) >= 150 else 0.0)
    c.push(0, centre, 1.0, pose.lean)
    c.push(0, -body_y)
    hx, hy = PETS[code](c, pose)
    c.pop()
    c.pop()
    if pose.dizzy is not None:
        for k in range(3):
            a = math.radians(pose.dizzy + k * 120)
            c.poly(star_points(math.cos(a) * 9, -24 + math.sin(a) * 2.5, 3, 1.3), P.YELLOW, INK, 0.6)
    for k in range(pose.lines):
        y = -18 + k * 6
        c.line(16 + k * 2, y, 26, y, 2, hexcol('#ffffff', 0.8), hexcol('#8fb8ff', 0.6), 0.8)


def make_sheet(code):
    sheet = Canvas(FRAME * 4, FRAME * 4)
    for r, row in enumerate(ROWS):
        for i, pose in enumerate(poses(code, row)):
            f = Canvas(FRAME, FRAME)
            f.push(32, FEET_Y, 1.25)
            draw_pet(f, code, pose)
            f.pop()
            sheet.copy_in(f, i * FRAME, r * FRAME)
    return sheet


def make_pose(code, size=128):
    c = Canvas(size, size)
    k = size / 34.0
    c.push(size / 2, size - 4 * k, k)
    draw_pet(c, code, PetPose(wing=10))
    c.pop()
    return c


def make_head(code, size=64):
    # The head is the front of the pet; crop a close-up around it.
    c = Canvas(size, size)
    k = size / 27.0
    pose = PetPose(wing=10)
    probe = Canvas(8, 8)
    hx, hy = PETS[code](probe, pose)
    c.push(size / 2 - hx * k, size / 2 - hy * k + 3 * k, k)
    PETS[code](c, pose)
    c.pop()
    return c


def save_all(art_dir):
    for code in PETS:
        base = os.path.join(art_dir, 'pets', code)
        make_sheet(code).save(base + '.png')
        make_head(code).save(base + '_head.png')
        make_pose(code).save(base + '_pose.png')
