#!/usr/bin/python3
"""Writes the match maps (Tiled JSON) and the world tileset they use.

Usage: gen_maps.py [CONTENT_DIR]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kopgen import maps, preview, tiles  # noqa: E402


def main(argv):
    content = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'content')
    tiles.make_tileset().save(os.path.join(content, 'art', 'world', 'tiles.png'))
    thumbs = preview.tile_images(4)
    for make in maps.ALL:
        m = make()
        m.save(os.path.join(content, 'maps', m.scene + '.json'))
        # A thumbnail for the room creation screen: 4 px per tile.
        preview.render_tiles(m.to_json(), 4, thumbs).save(os.path.join(content, 'art', 'ui', 'map_' + m.scene + '.png'))
        print('map %s "%s" %dx%d' % (m.scene, m.title, m.w, m.h))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
