#!/usr/bin/python3
"""Writes every sprite under content/art (except the tileset, written with the maps).

Usage: gen_art.py [CONTENT_DIR]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kopgen import characters, pets, icons, world, ui, tutorial, money_ui  # noqa: E402


def main(argv):
    content = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'content')
    art = os.path.join(content, 'art')
    for module in (characters, pets, icons, world, ui, tutorial, money_ui):
        module.save_all(art)
        print('art: %s done' % module.__name__.split('.')[-1])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
