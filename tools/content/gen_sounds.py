#!/usr/bin/python3
"""Writes every sound effect and music loop to content/sounds as mono 22.05 kHz 16-bit WAV,
plus content/sounds/sounds.txt, the list of names.

Usage: gen_sounds.py [CONTENT_DIR]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kopgen import sounds  # noqa: E402


def main(argv):
    content = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'content')
    names = sounds.save_all(os.path.join(content, 'sounds'))
    print('sounds: %d written' % len(names))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
