"""Small pictures of a map's tile layers: thumbnails for menus and layout previews."""
from . import tiles
from .canvas import Canvas


def tile_images(px):
    """Each tile of the tileset scaled down to px x px, by gid."""
    ts = tiles.make_tileset()
    out = {}
    for i in range(len(tiles.TILES)):
        t = Canvas(tiles.T, tiles.T)
        ox, oy = (i % tiles.COLUMNS) * tiles.T, (i // tiles.COLUMNS) * tiles.T
        for y in range(tiles.T):
            t.px[y * tiles.T:(y + 1) * tiles.T] = [list(p) for p in ts.px[(oy + y) * ts.w + ox:(oy + y) * ts.w + ox + tiles.T]]
        out[i + 1] = t.scaled_down(tiles.T // px)
    return out


def render_tiles(doc, px, images=None):
    images = images or tile_images(px)
    c = Canvas(doc['width'] * px, doc['height'] * px, (0, 0, 0, 1))
    for layer in doc['layers']:
        if layer['type'] == 'tilelayer':
            for k, g in enumerate(layer['data']):
                g &= 0x1fffffff
                if g:
                    c.blit(images[g], (k % doc['width']) * px, (k // doc['width']) * px)
    return c
