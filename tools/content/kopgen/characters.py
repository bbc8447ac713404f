"""Characters: sprite sheets, head icons and idle poses.

A character is drawn in a local frame whose origin is the point between its
feet, y down, facing LEFT (the game mirrors it to face right). Sheets are 4
rows (idle, run, dash, fall) of 4 frames of 64x64 px; the feet rest at
(32, FEET_Y) in each frame.
"""
import math

from .canvas import Canvas, hexcol, shade, star_points, sd_arc, sd_circle, sd_intersect, sd_rect
from . import palette as P

FRAME = 64
FEET_Y = 58
ROWS = ('idle', 'run', 'dash', 'fall')


class Look:
    """Everything that tells one character from another."""

    def __init__(self, code, team, skin, shirt, trousers, hat='cap', hat_col=None, stripes=None,
                 mask=None, hair=None, hair_col=P.BLACK, accent=None, width=1.0, beard=False, cape=None,
                 ghost=False):
        self.code, self.team, self.skin = code, team, skin
        self.shirt, self.trousers = shirt, trousers
        self.hat, self.hat_col = hat, hat_col
        self.stripes, self.mask = stripes, mask
        self.hair, self.hair_col = hair, hair_col
        self.accent, self.width, self.beard, self.cape = accent, width, beard, cape
        self.ghost = ghost


LOOKS = [
    Look('POL01', 'police', P.SKIN[1], P.POLICE_BLUE, P.POLICE_DARK, 'cap', P.POLICE_DARK, accent=P.GOLD),
    Look('POL02', 'police', P.SKIN[0], P.POLICE_LIGHT, P.POLICE_DARK, 'cap', P.POLICE_BLUE, hair='ponytail',
         hair_col=hexcol('#5a3420'), accent=P.GOLD),
    Look('POL03', 'police', P.SKIN[2], P.POLICE_DARK, hexcol('#172a63'), 'peaked', P.POLICE_DARK, beard='moustache',
         accent=P.GOLD),
    Look('ROB01', 'robber', P.SKIN[1], P.ROBBER_STRIPE_A, hexcol('#3b3f58'), 'beanie', P.BLACK,
         stripes=P.ROBBER_STRIPE_B, mask='domino'),
    Look('ROB02', 'robber', P.SKIN[0], hexcol('#ffe1ef'), hexcol('#4a2d5a'), 'bun', None, stripes=P.PINK,
         mask='domino', hair='bun', hair_col=hexcol('#2b1a12')),
    Look('ROB03', 'robber', P.SKIN[2], hexcol('#f4f1ea'), hexcol('#4b3b2f'), 'bald', None, stripes=P.RED_DARK,
         mask='bandana', width=1.3, beard='stubble'),
    Look('SPOL01', 'police', P.SKIN[1], hexcol('#f5f7ff'), P.POLICE_DARK, 'peaked', P.WHITE, accent=P.GOLD,
         beard='moustache', cape=P.GOLD),
    Look('SROB01', 'robber', hexcol('#e9e4f2'), hexcol('#2a2140'), hexcol('#1a1426'), 'crown', P.GOLD,
         stripes=hexcol('#3c2f5c'), mask='phantom', cape=hexcol('#6b1f3a'), accent=P.GOLD),
    Look('INVIS01', 'shared', P.WHITE, P.WHITE, P.WHITE, 'none', None, ghost=True),
]


class Pose:
    def __init__(self, bob=0.0, lean=0.0, legs=(0.0, 0.0), arms=(0.0, 0.0), blink=False, dizzy=None,
                 mouth='smile', squash=1.0, speed_lines=0):
        self.bob, self.lean, self.legs, self.arms = bob, lean, legs, arms
        self.blink, self.dizzy, self.mouth, self.squash = blink, dizzy, mouth, squash
        self.speed_lines = speed_lines


def _col(look, col, ink=False):
    """Ghost look: every colour becomes a faint pale blue, outlines slightly stronger."""
    if not look.ghost:
        return col
    return hexcol('#dff3ff', 0.55 if ink else 0.18)


def _limb(c, look, ax, ay, ang, length, w, col):
    bx = ax + math.sin(math.radians(ang)) * length
    by = ay + math.cos(math.radians(ang)) * length
    c.line(ax, ay, bx, by, w, _col(look, col), _col(look, P.INK, True), 1.2)
    return bx, by


def draw_character(c, look, pose):
    """Draw at the canvas's current transform (origin between the feet)."""
    ink = _col(look, P.INK, True)
    wd = look.width
    hip_y = -11 + pose.bob
    sh_y = -22 + pose.bob
    head_y = -35 + pose.bob
    bw = 10 * wd
    # Shadow on the ground (not for the ghost).
    if not look.ghost:
        c.ellipse(0, 0, 12 * wd, 3, P.SHADOW)
    c.push(0, 0, 1.0, pose.lean)
    # Cape behind everything.
    if look.cape:
        c.poly([(-bw + 2, sh_y), (bw - 1, sh_y), (bw + 6, hip_y + 6), (bw - 6, hip_y + 9)],
               _col(look, look.cape), ink, 1.2)
    # Back arm and leg, a little darker.
    back = lambda col: shade(col, 0.8)
    _limb(c, look, 4 * wd, hip_y, pose.legs[1], 9, 6, back(look.trousers))
    arm_col = look.shirt
    _limb(c, look, 6 * wd, sh_y + 2, pose.arms[1], 9, 5, back(arm_col))
    # Body.
    top, bottom = sh_y - 2, hip_y + 2
    c.rect(-bw, top, bw, bottom, _col(look, look.shirt), ink, 1.2, r=5)
    if look.stripes and not look.ghost:
        def paint(x, y, look=look):
            return look.stripes if int(math.floor((y - top) / 3.0)) % 2 == 1 else look.shirt
        c.rect(-bw, top, bw, bottom, None, r=5, paint=paint)
    if look.team == 'police' and not look.ghost:
        c.line(-1, top + 1, -1, bottom - 1, 1.2, shade(look.shirt, 0.7))       # button line
        c.poly(star_points(-5, sh_y + 3, 3.2, 1.4), look.accent or P.GOLD, P.INK, 0.6)  # badge
        c.rect(-bw, bottom - 3, bw, bottom, P.BLACK, r=1)                        # belt
        if look.cape:  # gold epaulettes for the commissioner
            c.ellipse(-bw + 2, top + 1, 3.5, 1.8, P.GOLD, P.INK, 0.6)
    if look.code == 'SROB01':
        c.rect(-3, top + 1, 1, bottom - 1, P.GOLD)
    # Front leg and arm.
    fx, fy = _limb(c, look, -4 * wd, hip_y, pose.legs[0], 9, 6, look.trousers)
    _limb(c, look, -6 * wd, sh_y + 2, pose.arms[0], 9, 5, arm_col)
    # Shoes.
    for lx, ang in ((4 * wd, pose.legs[1]), (-4 * wd, pose.legs[0])):
        sx = lx + math.sin(math.radians(ang)) * 9
        sy = hip_y + math.cos(math.radians(ang)) * 9
        c.ellipse(sx - 1.5, sy, 4, 2.5, _col(look, P.BLACK), ink, 1.0)
    draw_head(c, look, 0, head_y, pose)
    c.pop()
    if pose.dizzy is not None:
        # Stars circle above the head wherever the lean has put it.
        t = math.radians(pose.lean)
        hx, hy = -math.sin(t) * head_y, math.cos(t) * head_y
        for k in range(3):
            a = math.radians(pose.dizzy + k * 120)
            sx, sy = hx + math.cos(a) * 11, hy - 13 + math.sin(a) * 3
            c.poly(star_points(sx, sy, 3.5, 1.5), P.YELLOW, P.INK, 0.7)
    for k in range(pose.speed_lines):
        y = head_y + 8 + k * 9
        c.line(16 + k * 3, y, 28 + k * 2, y, 2, hexcol('#ffffff', 0.8), hexcol('#8fb8ff', 0.6), 0.8)


def draw_head(c, look, hx, hy, pose=None):
    """The head, centred at (hx, hy), facing left."""
    pose = pose or Pose()
    ink = _col(look, P.INK, True)
    r = 13
    if look.hair == 'ponytail' and not look.ghost:
        c.ellipse(hx + 12, hy + 2, 5, 8, look.hair_col, P.INK, 1.2)
    if look.hair == 'bun' and not look.ghost:
        c.circle(hx + 4, hy - 13, 5.5, look.hair_col, P.INK, 1.2)
    c.circle(hx, hy, r, _col(look, look.skin), ink, 1.4)
    if look.ghost:
        # A faint outline with two soft eyes: the invisible look.
        c.ellipse(hx - 6, hy, 1.8, 2.6, hexcol('#dff3ff', 0.6))
        c.ellipse(hx + 1, hy, 1.8, 2.6, hexcol('#dff3ff', 0.6))
        return
    if look.hair in ('ponytail', 'bun'):
        c.shape(_hair_cap(hx, hy, r), look.hair_col)
    # Ear on the far side (right, since we look left).
    c.ellipse(hx + 9, hy + 1, 3, 3.5, shade(look.skin, 0.92), P.INK, 1.0)
    # Masks under the eyes.
    if look.mask == 'domino':
        c.rect(hx - 13, hy - 5, hx + 5, hy + 3, P.MASK, r=3)
        c.line(hx + 5, hy - 1, hx + 12, hy - 3, 2, P.MASK)
    elif look.mask == 'phantom':
        c.poly([(hx - 13, hy - 7), (hx + 3, hy - 9), (hx + 4, hy + 4), (hx - 6, hy + 6), (hx - 13, hy + 2)],
               P.WHITE, P.INK, 1.0)
    # Eyes.
    eye_col = P.WHITE if look.mask in ('domino',) else P.INK
    for ex in (hx - 8, hx - 1):
        if pose.blink:
            c.line(ex - 2, hy - 1, ex + 2, hy - 1, 1.4, eye_col)
        else:
            c.ellipse(ex, hy - 1, 1.8, 2.6, eye_col)
            if eye_col == P.INK:
                c.circle(ex + 0.6, hy - 2.0, 0.7, P.WHITE)
    # Nose and mouth.
    c.ellipse(hx - 12.5, hy + 2.5, 2.2, 2.0, shade(look.skin, 0.85), P.INK, 0.8)
    if look.mask == 'bandana':
        c.poly([(hx - 13.5, hy + 3), (hx + 11, hy + 2), (hx + 2, hy + 13), (hx - 10, hy + 11)],
               P.RED, P.INK, 1.0)
        c.circle(hx - 4, hy + 7, 0.9, P.WHITE)
        c.circle(hx + 2, hy + 5, 0.9, P.WHITE)
    else:
        if pose.mouth == 'o':
            c.ellipse(hx - 6, hy + 7, 2.2, 2.6, P.INK)
        elif pose.mouth == 'grit':
            c.rect(hx - 9, hy + 5.5, hx - 2, hy + 8, P.WHITE, P.INK, 0.8, r=1)
        else:
            c.shape(_arc(hx - 6, hy + 5, 3.2, 1.3, 20, 160), P.INK)
    if look.beard == 'moustache':
        c.ellipse(hx - 8, hy + 4.5, 4, 1.6, look.hair_col if look.hair else hexcol('#3a2a1e'))
    elif look.beard == 'stubble':
        for k in range(7):
            c.circle(hx - 9 + k * 2.5, hy + 10 - (k % 2), 0.6, shade(look.skin, 0.6))
    # Cheek blush.
    c.ellipse(hx - 3, hy + 4, 2.4, 1.4, hexcol('#ff8a8a', 0.5))
    draw_hat(c, look, hx, hy, r)


def _hair_cap(hx, hy, r):
    return sd_intersect(sd_circle(hx, hy, r - 0.5), sd_rect(hx - r, hy - r, hx + r, hy - 4))


def _arc(cx, cy, r, w, a0, a1):
    return sd_arc(cx, cy, r, w, a0, a1)


def draw_hat(c, look, hx, hy, r):
    hat = look.hat
    col = look.hat_col
    if hat in ('cap', 'peaked'):
        # Crown of the cap and a brim pointing forwards (left).
        c.poly([(hx - 11, hy - 6), (hx - 10, hy - 14), (hx - 3, hy - 18), (hx + 8, hy - 17), (hx + 13, hy - 10),
                (hx + 12, hy - 6)], col, P.INK, 1.2)
        c.rect(hx - 11, hy - 8, hx + 12, hy - 5, shade(col, 0.7), P.INK, 0.8, r=1)
        c.poly([(hx - 11, hy - 7), (hx - 21, hy - 5), (hx - 20, hy - 3), (hx - 10, hy - 4)], P.BLACK, P.INK, 0.8)
        c.poly(star_points(hx - 3, hy - 12, 3.2, 1.4), look.accent or P.GOLD, P.INK, 0.6)
        if hat == 'peaked':
            c.line(hx - 10, hy - 6.5, hx + 11, hy - 6.5, 1.2, P.GOLD)
    elif hat == 'beanie':
        c.poly([(hx - 12, hy - 5), (hx - 10, hy - 13), (hx - 2, hy - 17), (hx + 7, hy - 16), (hx + 12, hy - 10),
                (hx + 13, hy - 5)], col, P.INK, 1.2)
        c.rect(hx - 13, hy - 7, hx + 13, hy - 3, shade(col, 1.4), P.INK, 0.8, r=1.5)
        c.circle(hx + 2, hy - 18, 3, shade(col, 1.6), P.INK, 0.8)
    elif hat == 'crown':
        pts = [(hx - 10, hy - 8), (hx - 11, hy - 20), (hx - 5, hy - 14), (hx, hy - 22), (hx + 5, hy - 14),
               (hx + 11, hy - 20), (hx + 10, hy - 8)]
        c.poly(pts, P.GOLD, P.INK, 1.2)
        for gx, gc in ((hx - 5, P.RED), (hx, P.CYAN), (hx + 5, P.RED)):
            c.circle(gx, hy - 11, 1.6, gc, P.INK, 0.5)
    elif hat == 'bald':
        c.ellipse(hx - 3, hy - 8, 4, 2, hexcol('#ffffff', 0.35))


# ---------------------------------------------------------------- animation

def poses(row):
    if row == 'idle':
        return [Pose(bob=b, arms=(4, -4), blink=(i == 3)) for i, b in enumerate((0, -0.7, -1.2, -0.7))]
    if row == 'run':
        out = []
        for i in range(4):
            s = math.sin(i * math.pi / 2 + math.pi / 4)
            out.append(Pose(bob=-abs(s) * 1.5, lean=-8, legs=(-35 * s, 35 * s), arms=(40 * s, -40 * s)))
        return out
    if row == 'dash':
        return [Pose(bob=-1, lean=-24 - 2 * (i % 2), legs=(-55, 50), arms=(-70, 70), mouth='grit',
                     speed_lines=3 - (i % 2)) for i in range(4)]
    if row == 'fall':
        return [Pose(lean=a, legs=(-20, 25), arms=(-60 - i * 10, 70), blink=(i > 1), mouth='o',
                     dizzy=(None if i == 0 else i * 40)) for i, a in enumerate((25, 55, 80, 80))]
    raise ValueError(row)


def render_frame(look, row, i, draw=draw_character):
    c = Canvas(FRAME, FRAME)
    pose = poses(row)[i]
    if row == 'fall':
        # Tip backwards about a point behind the feet so the lying body stays in the frame.
        ox = 32 - [2, 12, 22, 22][i]
        oy = FEET_Y - [0, 0, 4, 4][i]
        c.push(ox, oy, 0.95)
        draw(c, look, pose)
        c.pop()
    else:
        c.push(32, FEET_Y, 0.95)
        draw(c, look, pose)
        c.pop()
    return c


def make_sheet(look, draw=draw_character):
    sheet = Canvas(FRAME * 4, FRAME * 4)
    for r, row in enumerate(ROWS):
        for i in range(4):
            sheet.copy_in(render_frame(look, row, i, draw), i * FRAME, r * FRAME)
    return sheet


def make_head(look, size=64):
    c = Canvas(size, size)
    k = size / 44.0
    c.push(size / 2 + 1 * k, size / 2 + 6 * k, k)
    draw_head(c, look, 0, 0, Pose())
    c.pop()
    return c


def make_pose(look, size=128, draw=draw_character):
    c = Canvas(size, size)
    k = size / 66.0
    c.push(size / 2, size - 5 * k, k)
    draw(c, look, Pose(arms=(10, -10)))
    c.pop()
    return c


def save_all(art_dir):
    import os
    for look in LOOKS:
        base = os.path.join(art_dir, 'characters', look.code)
        make_sheet(look).save(base + '.png')
        make_head(look).save(base + '_head.png')
        make_pose(look).save(base + '_pose.png')
