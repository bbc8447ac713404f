"""A small RGBA canvas with anti-aliased shapes and a PNG writer.

Every shape is described by a signed distance function (negative inside), so
outlines, soft edges and transforms all come from the same few lines. Pixels
are straight (not premultiplied) RGBA floats in 0..1. Standard library only.
"""
import math
import struct
import zlib


def hexcol(s, a=1.0):
    """'#rrggbb' -> (r, g, b, a) floats."""
    s = s.lstrip('#')
    return (int(s[0:2], 16) / 255.0, int(s[2:4], 16) / 255.0, int(s[4:6], 16) / 255.0, a)


def shade(col, f):
    """Darken (f < 1) or lighten (f > 1) a colour, keeping its alpha."""
    r, g, b, a = col
    if f <= 1.0:
        return (r * f, g * f, b * f, a)
    t = f - 1.0
    return (r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a)


def with_alpha(col, a):
    return (col[0], col[1], col[2], a)


# ---------------------------------------------------------------- distance functions
# Each returns (sdf(x, y), bbox) in local units; bbox = (x0, y0, x1, y1).

def sd_circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def sd_ellipse(cx, cy, rx, ry):
    rx = max(rx, 1e-3)
    ry = max(ry, 1e-3)

    def f(x, y):
        # Scaled-circle approximation: good enough for sprite edges.
        dx = (x - cx) / rx
        dy = (y - cy) / ry
        k = math.hypot(dx, dy)
        if k < 1e-6:
            return -min(rx, ry)
        g = math.hypot(dx / rx, dy / ry)
        return (k - 1.0) * k / max(g, 1e-6)
    return f, (cx - rx, cy - ry, cx + rx, cy + ry)


def sd_rect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = abs(x1 - x0) / 2, abs(y1 - y0) / 2
    r = min(r, hx, hy)

    def f(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f, (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1))


def sd_capsule(ax, ay, bx, by, r):
    def f(x, y):
        px, py = x - ax, y - ay
        ex, ey = bx - ax, by - ay
        ee = ex * ex + ey * ey
        h = 0.0 if ee == 0 else max(0.0, min(1.0, (px * ex + py * ey) / ee))
        return math.hypot(px - ex * h, py - ey * h) - r
    return f, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def sd_polygon(pts):
    n = len(pts)

    def f(x, y):
        d = float('inf')
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            ee = ex * ex + ey * ey
            h = 0.0 if ee == 0 else max(0.0, min(1.0, (wx * ex + wy * ey) / ee))
            dd = math.hypot(wx - ex * h, wy - ey * h)
            if dd < d:
                d = dd
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -d if inside else d
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return f, (min(xs), min(ys), max(xs), max(ys))


def sd_ring(cx, cy, r, w):
    """A circle outline of thickness w."""
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2), \
        (cx - r - w, cy - r - w, cx + r + w, cy + r + w)


def sd_arc(cx, cy, r, w, a0, a1):
    """Arc of radius r, thickness w, angles a0..a1 in degrees (0 = +x, y down)."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    p0 = (cx + r * math.cos(a0r), cy + r * math.sin(a0r))
    p1 = (cx + r * math.cos(a1r), cy + r * math.sin(a1r))

    def f(x, y):
        ang = math.atan2(y - cy, x - cx)
        t = (ang - a0r) % (2 * math.pi)
        if t <= (a1r - a0r) % (2 * math.pi) or (a1r - a0r) >= 2 * math.pi:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - w / 2
    return f, (cx - r - w, cy - r - w, cx + r + w, cy + r + w)


def sd_union(*shapes):
    fs = [s[0] for s in shapes]
    bb = (min(s[1][0] for s in shapes), min(s[1][1] for s in shapes),
          max(s[1][2] for s in shapes), max(s[1][3] for s in shapes))
    return (lambda x, y: min(f(x, y) for f in fs)), bb


def sd_subtract(a, b):
    fa, fb = a[0], b[0]
    return (lambda x, y: max(fa(x, y), -fb(x, y))), a[1]


def sd_intersect(a, b):
    fa, fb = a[0], b[0]
    return (lambda x, y: max(fa(x, y), fb(x, y))), a[1]


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]
        # Local -> pixel transform: p = o + s * R(rot) * (fx * x, y)
        self.tf = (0.0, 0.0, 1.0, 0.0, 1.0)  # ox, oy, scale, rot (rad), flipx
        self.stack = []

    # transforms ------------------------------------------------------
    def push(self, ox=0.0, oy=0.0, scale=1.0, rot_deg=0.0, flipx=False):
        """Compose a new local frame: translate, rotate, scale, then optionally mirror x."""
        self.stack.append(self.tf)
        pox, poy, ps, pr, pf = self.tf
        # the new origin expressed in the parent's pixel frame
        nx, ny = self._apply(ox, oy)
        self.tf = (nx, ny, ps * scale, pr + pf * math.radians(rot_deg), pf * (-1.0 if flipx else 1.0))

    def pop(self):
        self.tf = self.stack.pop()

    def _apply(self, x, y):
        ox, oy, s, r, fx = self.tf
        x *= fx
        c, sn = math.cos(r), math.sin(r)
        return ox + s * (c * x - sn * y), oy + s * (sn * x + c * y)

    def _inverse(self, px, py):
        ox, oy, s, r, fx = self.tf
        dx, dy = (px - ox) / s, (py - oy) / s
        c, sn = math.cos(r), math.sin(r)
        x = c * dx + sn * dy
        y = -sn * dx + c * dy
        return x * fx, y

    # pixels ----------------------------------------------------------
    def blend(self, i, col, cov):
        if cov <= 0:
            return
        sa = col[3] * cov
        if sa <= 0:
            return
        d = self.px[i]
        da = d[3]
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        k = da * (1 - sa)
        d[0] = (col[0] * sa + d[0] * k) / oa
        d[1] = (col[1] * sa + d[1] * k) / oa
        d[2] = (col[2] * sa + d[2] * k) / oa
        d[3] = oa

    def put(self, x, y, col):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(col)

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    # shapes ----------------------------------------------------------
    def shape(self, sd, fill=None, outline=None, width=1.0, soft=1.0, paint=None):
        """Draw one shape: optional outline of `width` local units around it, then the fill.

        `paint(x, y)` (local coordinates) may return a colour per pixel instead of `fill`.
        """
        f, (bx0, by0, bx1, by1) = sd
        grow = (width if outline else 0.0) + 1.0
        corners = [self._apply(bx0 - grow, by0 - grow), self._apply(bx1 + grow, by0 - grow),
                   self._apply(bx0 - grow, by1 + grow), self._apply(bx1 + grow, by1 + grow)]
        x0 = max(0, int(math.floor(min(c[0] for c in corners))))
        x1 = min(self.w - 1, int(math.ceil(max(c[0] for c in corners))))
        y0 = max(0, int(math.floor(min(c[1] for c in corners))))
        y1 = min(self.h - 1, int(math.ceil(max(c[1] for c in corners))))
        s = self.tf[2]
        half = soft * 0.5
        for py in range(y0, y1 + 1):
            for px in range(x0, x1 + 1):
                lx, ly = self._inverse(px + 0.5, py + 0.5)
                d = f(lx, ly) * s  # distance in pixels
                i = py * self.w + px
                if outline is not None:
                    co = min(1.0, max(0.0, half - (d - width * s)) / soft)
                    if co > 0:
                        self.blend(i, outline, co)
                cf = min(1.0, max(0.0, half - d) / soft)
                if cf > 0:
                    col = paint(lx, ly) if paint else fill
                    if col is not None:
                        self.blend(i, col, cf)

    # shorthands
    def circle(self, cx, cy, r, fill, outline=None, width=1.0, **kw):
        self.shape(sd_circle(cx, cy, r), fill, outline, width, **kw)

    def ellipse(self, cx, cy, rx, ry, fill, outline=None, width=1.0, **kw):
        self.shape(sd_ellipse(cx, cy, rx, ry), fill, outline, width, **kw)

    def rect(self, x0, y0, x1, y1, fill, outline=None, width=1.0, r=0.0, **kw):
        self.shape(sd_rect(x0, y0, x1, y1, r), fill, outline, width, **kw)

    def line(self, ax, ay, bx, by, w, fill, outline=None, width=1.0, **kw):
        self.shape(sd_capsule(ax, ay, bx, by, w / 2.0), fill, outline, width, **kw)

    def poly(self, pts, fill, outline=None, width=1.0, **kw):
        self.shape(sd_polygon(pts), fill, outline, width, **kw)

    def fill_rect_px(self, x0, y0, x1, y1, col):
        """Hard-edged pixel rectangle (x1, y1 exclusive), no transform: for tiles."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = list(col)

    def blit(self, src, dx, dy):
        for y in range(src.h):
            ty = dy + y
            if not 0 <= ty < self.h:
                continue
            for x in range(src.w):
                tx = dx + x
                if 0 <= tx < self.w:
                    c = src.px[y * src.w + x]
                    if c[3] > 0:
                        self.blend(ty * self.w + tx, c, 1.0)

    def copy_in(self, src, dx, dy):
        """Replace pixels (no blending): assembling sheets."""
        for y in range(src.h):
            for x in range(src.w):
                if 0 <= dx + x < self.w and 0 <= dy + y < self.h:
                    self.px[(dy + y) * self.w + dx + x] = list(src.px[y * src.w + x])

    def multiply_alpha(self, f):
        for p in self.px:
            p[3] *= f

    def scaled_down(self, k):
        """Box-filter down by an integer factor (alpha weighted)."""
        out = Canvas(self.w // k, self.h // k)
        for y in range(out.h):
            for x in range(out.w):
                r = g = b = a = 0.0
                for yy in range(k):
                    row = (y * k + yy) * self.w
                    for xx in range(k):
                        p = self.px[row + x * k + xx]
                        r += p[0] * p[3]
                        g += p[1] * p[3]
                        b += p[2] * p[3]
                        a += p[3]
                if a > 0:
                    out.px[y * out.w + x] = [r / a, g / a, b / a, a / (k * k)]
        return out

    # output ----------------------------------------------------------
    def png_bytes(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            row = self.px[y * self.w:(y + 1) * self.w]
            for p in row:
                a = p[3]
                if a <= 0.0:
                    raw += b'\x00\x00\x00\x00'
                    continue
                raw += bytes((_b(p[0]), _b(p[1]), _b(p[2]), _b(a)))
        return png_encode(self.w, self.h, bytes(raw))

    def save(self, path):
        import os
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as fh:
            fh.write(self.png_bytes())


def _b(v):
    v = int(round(v * 255.0))
    return 0 if v < 0 else 255 if v > 255 else v


def png_encode(w, h, raw_rgba_rows):
    """raw_rgba_rows: filter byte 0 + RGBA per row, already laid out."""
    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    ihdr = struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) +
            chunk(b'IDAT', zlib.compress(raw_rgba_rows, 9)) + chunk(b'IEND', b''))
