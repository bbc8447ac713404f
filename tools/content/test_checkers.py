"""Tests of the map and asset checkers: the generated maps pass, and each kind of broken map or
asset is reported. Run: python3 -m unittest discover -s tools/content -p 'test_*.py'"""
import contextlib
import copy
import io
import json
import os
import shutil
import struct
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_assets  # noqa: E402
import check_maps  # noqa: E402
from kopgen import maps  # noqa: E402
from kopgen.canvas import Canvas  # noqa: E402


def objects(doc):
    for layer in doc['layers']:
        if layer['type'] == 'objectgroup':
            for o in layer['objects']:
                yield layer, o


def first(doc, otype, **props):
    for layer, o in objects(doc):
        p = {q['name']: q['value'] for q in o.get('properties', [])}
        if o['type'] == otype and all(p.get(k) == v for k, v in props.items()):
            return layer, o
    raise KeyError(otype)


def drop(doc, otype, **props):
    layer, o = first(doc, otype, **props)
    layer['objects'].remove(o)


def nth(doc, otype, n):
    return [o for _, o in objects(doc) if o['type'] == otype][n]


# Each case: (name, scene, change(doc), expected text in a fault)
def _spawn_into_wall(d):
    wall = [o for _, o in objects(d) if o['type'] == 'Wall' and o['name'] == 'Counter'][0]
    o = nth(d, 'SpawnRobber', 2)
    o['x'], o['y'] = wall['x'] + wall['width'] / 2, wall['y'] + wall['height'] / 2


def _open_jail(d):
    layer, bar = first(d, 'Wall')
    for lay, o in objects(d):
        if o['name'] == 'Jail bars':
            lay['objects'].remove(o)
            return


def _jail_point_to_edge(d):
    _, jail = first(d, 'Jail')
    _, jp = first(d, 'JailPoint')
    jp['x'] = jail['x'] + jail['width'] - 40


def _kupang_by_wall(d):
    # Open floor on the street, but only a unit from the left outer wall.
    o = [o for _, o in objects(d) if o['type'] == 'KupangSpawn' and o['y'] == 16 * 32][0]
    o['x'] = 2.2 * 32


def _ice_on_grass(d):
    _, ice = first(d, 'Ice')
    ice['x'] += 12 * 32


def _remove_counter_wall(d):
    for lay, o in objects(d):
        if o['name'] == 'Counter':
            lay['objects'].remove(o)
            return


def _wall_outside_jail_top(d):
    _, jail = first(d, 'Jail')
    layer, _ = first(d, 'Wall')
    layer['objects'].append({'id': 9999, 'name': '', 'type': 'Wall', 'x': jail['x'], 'y': jail['y'] - 96,
                             'width': jail['width'], 'height': 32, 'rotation': 0, 'visible': True})


def _unknown_type(d):
    nth(d, 'PropSpawn', 0)['type'] = 'PropSpawner'


def _hologram_without_team(d):
    _, h = first(d, 'Hologram', team='Police')
    h['properties'] = [p for p in h['properties'] if p['name'] != 'team']


def _vehicle_off_road(d):
    _, v = first(d, 'VehicleRoute')
    v['y'] += 10 * 32


def _short_layer(d):
    d['layers'][0]['data'] = d['layers'][0]['data'][:-1]


def _police_spawns(d):
    for _ in range(2):
        drop(d, 'SpawnPolice')


def _zone_off_side(d):
    _, z = first(d, 'LockpickZone', side='RIGHT')
    z['x'] -= 64


def _tiled_19_class_key(d):
    for _, o in objects(d):
        o['class'] = o.pop('type')


BROKEN = [
    ('missing lockpick side', 'Map01', lambda d: drop(d, 'LockpickZone', side='LEFT'),
     'exactly one LockpickZone for side LEFT'),
    ('spawn inside a wall', 'Map01', _spawn_into_wall, 'is not on the open play floor'),
    ('jail with a side open', 'Map01', _open_jail, 'the jail is open'),
    ('jail point too near the bars', 'Map01', _jail_point_to_edge, 'leaves prisoners outside the jail'),
    ('kupang point against a wall', 'Map01', _kupang_by_wall, 'closer than 2 units to a wall'),
    ('ice trigger without ice tiles', 'Map07', _ice_on_grass, 'not laid with ice tiles'),
    ('solid tiles without collision', 'Map01', _remove_counter_wall, 'solid tiles without a Wall'),
    ('lockpick exit blocked', 'Map01', _wall_outside_jail_top, 'lockpicking out through TOP'),
    ('unknown object type', 'Map02', _unknown_type, 'unknown type "PropSpawner"'),
    ('hologram without a team', 'Map07', _hologram_without_team, 'needs property team'),
    ('vehicle route off the road', 'Map07', _vehicle_off_road, 'is off the road'),
    ('tile layer of the wrong size', 'Map02', _short_layer, 'has the wrong size'),
    ('too few police spawns', 'Map07', _police_spawns, 'needs at least 4 SpawnPolice'),
    ('lockpick zone away from its side', 'Map01', _zone_off_side, 'does not touch the right side'),
    ('Map07 without a computer', 'Map07', lambda d: drop(d, 'Computer'), 'needs a Computer'),
]


class MapCheckerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        os.makedirs(os.path.join(cls.tmp, 'art', 'world'))
        Canvas(8, 8).save(os.path.join(cls.tmp, 'art', 'world', 'tiles.png'))
        cls.docs = {}
        for make in maps.ALL:
            m = make()
            cls.docs[m.scene] = m.to_json()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def check(self, scene, doc):
        os.makedirs(os.path.join(self.tmp, 'maps'), exist_ok=True)
        path = os.path.join(self.tmp, 'maps', scene + '.json')
        with open(path, 'w') as fh:
            json.dump(doc, fh)
        # Sprites are checked by the asset test; no art folder beyond the tileset here.
        return check_maps.check_map(path, None)

    def test_generated_maps_pass(self):
        for scene, doc in self.docs.items():
            with self.subTest(scene=scene):
                self.assertEqual(self.check(scene, doc), [])

    def test_tiled_class_key_is_accepted(self):
        doc = copy.deepcopy(self.docs['Map07'])
        _tiled_19_class_key(doc)
        self.assertEqual(self.check('Map07', doc), [])

    def test_each_fault_is_reported(self):
        for name, scene, change, expected in BROKEN:
            with self.subTest(name):
                doc = copy.deepcopy(self.docs[scene])
                change(doc)
                faults = self.check(scene, doc)
                self.assertTrue(any(expected in f for f in faults), '%s: got %s' % (name, faults))

    def test_exit_status(self):
        content = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'content')
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(check_maps.main(['check_maps.py', content]), 0, 'the committed maps must pass')
        doc = copy.deepcopy(self.docs['Map01'])
        drop(doc, 'JailPoint')
        self.check('Map01', doc)
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(check_maps.main(['check_maps.py', self.tmp]), 1)


def _wav(path, seconds, channels=1, amp=10000):
    n = int(22050 * seconds)
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b''.join(struct.pack('<h', amp if i % 50 < 25 else -amp) * channels for i in range(n)))


class AssetCheckerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        for d in ('sounds', 'catalogs', 'art/characters', 'art/world', 'art/items', 'art/emotes'):
            os.makedirs(os.path.join(self.tmp, d))
        with open(os.path.join(self.tmp, 'sounds', 'sounds.txt'), 'w') as fh:
            fh.write('PS_UI_Dash\nPS_BGM_LobbySong\n')
        _wav(os.path.join(self.tmp, 'sounds', 'PS_UI_Dash.wav'), 0.3)
        _wav(os.path.join(self.tmp, 'sounds', 'PS_BGM_LobbySong.wav'), 12)
        json.dump({'animatorLists': [{'code': 'POL01', 'runTimeAnimController': 'characters/POL01',
                                      'iconHead': 'characters/POL01_head'}]},
                  open(os.path.join(self.tmp, 'catalogs', 'police.json'), 'w'))
        json.dump({'sounds': [{'name': 'PS_UI_Dash'}]}, open(os.path.join(self.tmp, 'catalogs', 'sound_effects.json'), 'w'))
        Canvas(256, 256).save(os.path.join(self.tmp, 'art', 'characters', 'POL01.png'))
        Canvas(64, 64).save(os.path.join(self.tmp, 'art', 'characters', 'POL01_head.png'))
        Canvas(8, 8).save(os.path.join(self.tmp, 'art', 'world', 'tiles.png'))
        for i in range(12):
            Canvas(8, 8).save(os.path.join(self.tmp, 'art', 'items', '%d.png' % i))
        for e in check_assets.EMOTES:
            Canvas(8, 8).save(os.path.join(self.tmp, 'art', 'emotes', e + '.png'))

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def faults(self):
        out = []
        check_assets.check_sounds(self.tmp, out.append)
        check_assets.check_art(self.tmp, out.append)
        return out

    def test_fixture_passes(self):
        self.assertEqual(self.faults(), [])

    def test_committed_content_passes(self):
        content = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'content')
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(check_assets.main(['check_assets.py', content]), 0)

    def test_each_fault_is_reported(self):
        def path(*p):
            return os.path.join(self.tmp, *p)
        cases = [
            ('missing wav', lambda: os.remove(path('sounds', 'PS_UI_Dash.wav')), 'PS_UI_Dash.wav missing'),
            ('stereo', lambda: _wav(path('sounds', 'PS_UI_Dash.wav'), 0.3, channels=2), 'must be mono'),
            ('silent', lambda: _wav(path('sounds', 'PS_UI_Dash.wav'), 0.3, amp=0), 'silent'),
            ('effect too long', lambda: _wav(path('sounds', 'PS_UI_Dash.wav'), 4), 'expected 0.03..3 s'),
            ('music too short', lambda: _wav(path('sounds', 'PS_BGM_LobbySong.wav'), 2), 'expected 10.00..30 s'),
            ('catalog sound without a file',
             lambda: json.dump({'sounds': [{'name': 'PS_Nope'}]}, open(path('catalogs', 'sound_effects.json'), 'w')),
             'names sound "PS_Nope"'),
            ('catalog art missing', lambda: os.remove(path('art', 'characters', 'POL01_head.png')),
             'characters/POL01_head (named in police.json) is missing'),
            ('sheet of the wrong size', lambda: Canvas(128, 256).save(path('art', 'characters', 'POL01.png')),
             'must be 256 x 256'),
            ('item icon missing', lambda: os.remove(path('art', 'items', '11.png')), 'items/11'),
            ('not a png', lambda: open(path('art', 'world', 'tiles.png'), 'wb').write(b'GIF89a' + b'\0' * 40),
             'world/tiles is not a PNG'),
        ]
        for name, breakit, expected in cases:
            with self.subTest(name):
                self.setUp()
                breakit()
                faults = self.faults()
                self.assertTrue(any(expected in f for f in faults), '%s: got %s' % (name, faults))
                self.tearDown()
        self.setUp()  # leave a folder for tearDown


if __name__ == '__main__':
    unittest.main()
