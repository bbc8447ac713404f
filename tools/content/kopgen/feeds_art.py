"""The sign-in platform icons of the player cards, and the sample billboard picture of the feed folder
(content/feeds, served to the maps' billboards)."""
import os

from .canvas import Canvas, hexcol, sd_arc, star_points
from . import palette as P

INK = P.INK


def _badge(w, h, col):
    c = Canvas(w, h)
    c.circle(w / 2, h / 2, w / 2 - 3, col, INK, 3)
    return c


def icon_facebook(w, h):
    c = _badge(w, h, hexcol('#3b5bdb'))
    # A lower-case "f": stem and bar.
    c.line(w * 0.56, h * 0.28, w * 0.56, h * 0.80, w * 0.12, P.WHITE)
    c.line(w * 0.56, h * 0.30, w * 0.70, h * 0.26, w * 0.10, P.WHITE)
    c.line(w * 0.40, h * 0.48, w * 0.70, h * 0.48, w * 0.10, P.WHITE)
    return c


def icon_google(w, h):
    c = _badge(w, h, P.WHITE)
    # Four arcs of the ring in four colours, and the bar of the "G".
    r, width = w * 0.26, w * 0.12
    for col, a0, a1 in ((P.RED, 200, 320), (P.YELLOW, 140, 200), (P.GREEN, 40, 140), (hexcol('#3b7ddb'), -20, 40)):
        c.shape(sd_arc(w / 2, h / 2, r, width, a0, a1), col)
    c.line(w * 0.52, h * 0.5, w * 0.76, h * 0.5, w * 0.11, hexcol('#3b7ddb'))
    return c


def icon_email(w, h):
    c = _badge(w, h, P.ORANGE)
    c.rect(w * 0.24, h * 0.32, w * 0.76, h * 0.68, P.WHITE, INK, 2, r=3)
    c.line(w * 0.27, h * 0.35, w * 0.5, h * 0.53, 2.5, INK)
    c.line(w * 0.73, h * 0.35, w * 0.5, h * 0.53, 2.5, INK)
    return c


def icon_guest(w, h):
    c = _badge(w, h, P.GREY)
    c.circle(w / 2, h * 0.40, w * 0.14, P.WHITE, INK, 2)
    c.ellipse(w / 2, h * 0.74, w * 0.24, h * 0.14, P.WHITE, INK, 2)
    return c


def button_screenshot(w, h):
    """The screenshot button: a camera on a round button."""
    c = _badge(w, h, P.GREY_DARK)
    c.rect(w * 0.22, h * 0.36, w * 0.78, h * 0.72, P.GREY_LIGHT, INK, 3, r=6)
    c.rect(w * 0.38, h * 0.28, w * 0.58, h * 0.38, P.GREY_LIGHT, INK, 3, r=3)
    c.circle(w * 0.5, h * 0.54, w * 0.13, P.CYAN, INK, 3)
    c.circle(w * 0.46, h * 0.5, w * 0.04, P.WHITE)
    return c


def snowflake(w, h):
    """One flake of the Christmas snowfall: a soft white star of six arms."""
    import math
    c = Canvas(w, h)
    cx, cy, r = w / 2, h / 2, w / 2 - 2
    for k in range(3):
        a = math.radians(k * 60)
        c.line(cx - math.cos(a) * r, cy - math.sin(a) * r, cx + math.cos(a) * r, cy + math.sin(a) * r, 2.2,
               P.WHITE, hexcol('#9fb8d8'), 1)
    c.circle(cx, cy, 2.5, P.WHITE)
    return c


def billboard_winter(w, h):
    """A winter poster: night sky, snow, a gold star and the money bag."""
    c = Canvas(w, h)
    c.rect(0, 0, w, h, hexcol('#1e3a8a'))
    c.rect(0, h * 0.72, w, h, hexcol('#eef4ff'))
    for i in range(40):
        x = (i * 97) % w
        y = (i * 53) % int(h * 0.7)
        c.circle(x, y, 2 + (i % 3), P.WHITE)
    c.poly(star_points(w * 0.22, h * 0.36, h * 0.2, h * 0.09), P.GOLD, INK, 3)
    c.ellipse(w * 0.7, h * 0.62, w * 0.12, h * 0.2, P.MONEY_GREEN, INK, 3)
    c.rect(w * 0.66, h * 0.36, w * 0.74, h * 0.44, P.MONEY_GREEN, INK, 3, r=3)
    for ax, ay, bx, by in ((3, 3, w - 3, 3), (3, h - 3, w - 3, h - 3), (3, 3, 3, h - 3), (w - 3, 3, w - 3, h - 3)):
        c.line(ax, ay, bx, by, 6, INK)
    return c


SPRITES = {
    'art/ui/platform_facebook': ((64, 64), icon_facebook),
    'art/ui/platform_google': ((64, 64), icon_google),
    'art/ui/platform_email': ((64, 64), icon_email),
    'art/ui/platform_guest': ((64, 64), icon_guest),
    'art/ui/ButtonScreenshot': ((96, 96), button_screenshot),
    'art/fx/snowflake': ((16, 16), snowflake),
    'feeds/billboard_winter': ((384, 256), billboard_winter),
}


def save_all(content_dir):
    for name, ((w, h), fn) in SPRITES.items():
        fn(w, h).save(os.path.join(content_dir, name + '.png'))
