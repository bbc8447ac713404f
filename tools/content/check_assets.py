#!/usr/bin/python3
"""Checks the art and sound files under a content folder.

Usage: check_assets.py [CONTENT_DIR]
Exits 1 and lists every fault when anything is wrong, 0 otherwise.

- every name in sounds/sounds.txt has sounds/<name>.wav: mono, 16-bit, 22050 Hz, not silent,
  effects 0.03..3 s long, music ("PS_BGM_*") 10..30 s; every "name" of the sound catalogs
  (catalogs/sound_effects.json, catalogs/music_playlist.json) is in the list;
- every art path named in the catalogs (strings such as "characters/POL01") has a PNG under art/,
  each PNG is 8-bit RGBA, and animation sets (characters/<CODE>, pets/<CODE>) are 4 x 4 frames of
  64 x 64 px (256 x 256);
- the twelve item icons, the eight emotes and the tileset exist.
"""
import json
import os
import struct
import sys
import wave

ART_ROOTS = ('characters/', 'pets/', 'emotes/', 'items/', 'packs/', 'props/', 'world/', 'ui/', 'fx/')
EMOTES = ('Laugh', 'Angry', 'Cry', 'Love', 'Cool', 'Shock', 'Sleepy', 'Wave')


def png_info(path):
    """(width, height, bit depth, colour type) of a PNG, or None if it is not one."""
    with open(path, 'rb') as fh:
        head = fh.read(33)
    if len(head) < 33 or head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        return None
    w, h, depth, ctype = struct.unpack('>IIBB', head[16:26])
    return w, h, depth, ctype


def strings_in(node):
    if isinstance(node, str):
        yield node
    elif isinstance(node, dict):
        for v in node.values():
            yield from strings_in(v)
    elif isinstance(node, list):
        for v in node:
            yield from strings_in(v)


def check_sounds(content, fault):
    sdir = os.path.join(content, 'sounds')
    listing = os.path.join(sdir, 'sounds.txt')
    if not os.path.isfile(listing):
        fault('sounds/sounds.txt is missing')
        return
    names = [l.strip() for l in open(listing) if l.strip()]
    for name in names:
        path = os.path.join(sdir, name + '.wav')
        if not os.path.isfile(path):
            fault('sound %s: %s.wav missing' % (name, name))
            continue
        try:
            with wave.open(path) as w:
                ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
                data = w.readframes(n)
        except (wave.Error, EOFError) as e:
            fault('sound %s: unreadable WAV (%s)' % (name, e))
            continue
        if (ch, width, rate) != (1, 2, 22050):
            fault('sound %s: must be mono 16-bit 22050 Hz, is %d ch %d-bit %d Hz' % (name, ch, width * 8, rate))
            continue
        dur = n / float(rate)
        lo, hi = (10.0, 30.0) if name.startswith('PS_BGM_') else (0.03, 3.0)
        if not lo <= dur <= hi:
            fault('sound %s: %.2f s long, expected %.2f..%.0f s' % (name, dur, lo, hi))
        samples = struct.unpack('<%dh' % n, data)
        if max((abs(s) for s in samples), default=0) < 3000:
            fault('sound %s: (nearly) silent' % name)
    for cat in ('sound_effects.json', 'music_playlist.json'):
        path = os.path.join(content, 'catalogs', cat)
        if not os.path.isfile(path):
            continue
        for entry in json.load(open(path)).get('sounds', []):
            if entry.get('name') not in names:
                fault('catalog %s names sound "%s", which has no file' % (cat, entry.get('name')))


def check_art(content, fault):
    art = os.path.join(content, 'art')
    wanted = {}  # art path -> where it was named
    cdir = os.path.join(content, 'catalogs')
    sets = set()
    if os.path.isdir(cdir):
        for f in sorted(os.listdir(cdir)):
            if not f.endswith('.json'):
                continue
            doc = json.load(open(os.path.join(cdir, f)))
            for s in strings_in(doc):
                if s.startswith(ART_ROOTS) and ' ' not in s:
                    wanted.setdefault(s, f)
            for entry in doc.get('animatorLists', []) if isinstance(doc, dict) else []:
                if entry.get('runTimeAnimController'):
                    sets.add(entry['runTimeAnimController'])
    for i in range(12):
        wanted.setdefault('items/%d' % i, 'the item slot')
    for e in EMOTES:
        wanted.setdefault('emotes/' + e, 'the emote list')
    wanted.setdefault('world/tiles', 'the maps')
    for path, where in sorted(wanted.items()):
        if not os.path.isfile(os.path.join(art, path + '.png')):
            fault('art %s (named in %s) is missing' % (path, where))
    for root, _, files in os.walk(art):
        for f in files:
            if not f.endswith('.png'):
                continue
            full = os.path.join(root, f)
            rel = os.path.relpath(full, art)[:-4].replace(os.sep, '/')
            info = png_info(full)
            if info is None:
                fault('art %s is not a PNG' % rel)
                continue
            w, h, depth, ctype = info
            if (depth, ctype) != (8, 6):
                fault('art %s must be 8-bit RGBA' % rel)
            if rel in sets and (w, h) != (256, 256):
                fault('art %s is an animation set and must be 256 x 256 (4 x 4 frames of 64 px), is %d x %d'
                      % (rel, w, h))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    content = argv[1] if len(argv) > 1 else os.path.join(here, '..', '..', 'content')
    faults = []
    check_sounds(content, faults.append)
    check_art(content, faults.append)
    for f in faults:
        print(f)
    print('assets checked, %d fault(s)' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
