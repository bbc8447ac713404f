"""Every named sound effect and the two music loops, synthesised.

EFFECTS maps a sound name to a function returning samples; MUSIC likewise for
the playlist tracks. The file of a sound is content/sounds/<name>.wav.
"""
import math
import os
import random

from .synth import RATE, tone, noise, env, perc, lowpass, highpass, mix, seq, gain, normalise, fade_edges, \
    soft_clip, silence, remove_dc, note_freq as N


def _chime(freq, dur=0.35):
    return perc(mix(tone(freq, dur, 'sine'), gain(tone(freq * 2, dur, 'sine'), 0.3),
                    gain(tone(freq * 3, dur, 'triangle'), 0.1)), decay=dur / 3)


def _whoosh(dur, f0, f1, seed=1, vol=1.0):
    n = noise(dur, 1.0, seed)
    shaped = lowpass(n, lambda t: f0 + (f1 - f0) * math.sin(math.pi * t))
    return gain(env(shaped, attack=dur * 0.3, release=dur * 0.6), vol)


def _thump(f0=160, f1=45, dur=0.25):
    return perc(tone(f0, dur, 'sine', freq_end=f1), decay=dur / 3)


def _metal(freq, dur=0.2, seed=0):
    parts = [gain(tone(freq * r, dur, 'sine'), a) for r, a in ((1, 1), (2.76, 0.6), (5.4, 0.4), (8.93, 0.25))]
    return perc(mix(*parts, gain(highpass(noise(0.01, 1, seed), 2000), 0.5)), decay=dur / 4)


def button_click():
    return mix(perc(tone(1300, 0.05, 'sine', freq_end=900), 0.012), gain(perc(highpass(noise(0.01, 1, 2), 3000), 0.002), 0.4))


def popup_valid():
    return mix(_chime(N('E5'), 0.3), _chime(N('B5'), 0.4), at=[0, 0.09])


def popup_invalid():
    a = lowpass(tone(N('A3'), 0.16, 'square'), 1400)
    b = lowpass(tone(N('F3'), 0.24, 'square'), 1200)
    return seq(env(a, release=0.03), silence(0.03), env(b, release=0.08))


def reward():
    notes = ['C5', 'E5', 'G5', 'C6', 'E6']
    parts = [_chime(N(n), 0.5) for n in notes]
    sparkle = [gain(perc(tone(N('C7') * (1 + 0.07 * k), 0.12, 'sine'), 0.03), 0.3) for k in range(6)]
    return mix(*parts, *sparkle, at=[i * 0.07 for i in range(5)] + [0.35 + k * 0.06 for k in range(6)])


def countdown():
    return env(lowpass(tone(880, 0.14, 'square'), 3000), attack=0.003, release=0.04)


def start_game():
    # A drum roll that climbs for two seconds and lands on a bright chord.
    roll = []
    t = 0.0
    hits, times = [], []
    gap = 0.11
    while t < 1.7:
        hits.append(gain(perc(lowpass(noise(0.08, 1, int(t * 100)), 2500 + t * 2000), 0.03), 0.4 + 0.3 * t))
        times.append(t)
        t += gap
        gap = max(0.035, gap * 0.93)
    rise = gain(env(tone(200, 1.7, 'saw', freq_end=800), attack=0.2, release=0.05), 0.12)
    chord = [gain(perc(lowpass(tone(N(n), 0.6, 'saw'), 3000), 0.25), 0.35) for n in ('C4', 'E4', 'G4', 'C5')]
    boom = _thump(120, 40, 0.4)
    return mix(*hits, lowpass(rise, 2000), *chord, boom, at=times + [0] + [1.72] * 4 + [1.72])


def notify_host_start():
    return mix(gain(_chime(N('E5'), 0.6), 0.9), gain(_chime(N('C5'), 0.7), 0.9), at=[0, 0.3])


def redirect_countdown():
    return perc(mix(tone(1800, 0.08, 'sine'), gain(tone(2700, 0.08, 'sine'), 0.4)), 0.015)


def _brass(freq, dur, vol=0.3):
    s = tone(freq, dur, 'saw', vibrato=0.004, vib_rate=5)
    return gain(env(lowpass(s, lambda t: 900 + 2200 * min(1, t * 4)), attack=0.03, release=min(0.15, dur / 3)), vol)


def endscreen():
    notes = [('G4', 0.0, 0.18), ('C5', 0.2, 0.18), ('E5', 0.4, 0.18), ('G5', 0.6, 0.5), ('E5', 1.15, 0.15),
             ('G5', 1.32, 0.7)]
    parts = [_brass(N(n), d) for n, _, d in notes]
    pad = [gain(_brass(N(n), 0.9, 0.2), 0.8) for n in ('C4', 'E4', 'G4')]
    return mix(*parts, *pad, at=[t for _, t, _ in notes] + [1.15] * 3)


def you_won():
    arp = [_chime(N(n), 0.35) for n in ('C5', 'E5', 'G5', 'C6')]
    chord = [_brass(N(n), 1.0, 0.25) for n in ('C4', 'E4', 'G4', 'C5')]
    return mix(*arp, *chord, at=[0, 0.1, 0.2, 0.3, 0.45, 0.45, 0.45, 0.45])


def you_lose():
    notes = [('G3', 0.0, 0.35), ('F#3', 0.4, 0.35), ('F3', 0.8, 0.35)]
    parts = [_brass(N(n), d, 0.4) for n, _, d in notes]
    last = gain(env(lowpass(tone(N('E3'), 1.0, 'saw', vibrato=0.02, vib_rate=6), 900), attack=0.03, release=0.4), 0.4)
    return mix(*parts, last, at=[0, 0.4, 0.8, 1.2])


def dash():
    return mix(_whoosh(0.35, 500, 5000, 3), gain(env(tone(300, 0.3, 'sine', freq_end=900), release=0.15), 0.2))


def banana_slipped():
    slide = gain(env(tone(1400, 0.5, 'sine', freq_end=300, vibrato=0.01), release=0.1), 0.5)
    return mix(slide, _thump(140, 40, 0.3), gain(perc(lowpass(noise(0.2, 1, 4), 1200), 0.06), 0.5), at=[0, 0.5, 0.5])


def stuck_in_mud():
    squelch = lowpass(noise(0.5, 1, 5), lambda t: 300 + 900 * abs(math.sin(t * 9)))
    bubbles = [gain(perc(tone(f, 0.08, 'sine', freq_end=f * 2.2), 0.03), 0.5) for f in (180, 240, 150, 210)]
    return mix(env(squelch, attack=0.03, release=0.15), *bubbles, at=[0, 0.05, 0.18, 0.3, 0.42])


def throw_object():
    return _whoosh(0.25, 400, 3500, 6)


def body_hit():
    return mix(_thump(170, 50, 0.25), gain(perc(lowpass(noise(0.1, 1, 7), 2500), 0.02), 0.6))


def flashbang():
    bang = perc(lowpass(noise(1.2, 1, 8), lambda t: 6000 * (1 - t) + 300), 0.25)
    low = _thump(90, 30, 0.6)
    ring = gain(env(tone(3600, 1.6, 'sine'), attack=0.05, decay=0.6, sustain=0.0, release=0.3), 0.12)
    return soft_clip(mix(bang, low, ring))


def caught():
    whistle = gain(env(tone(2300, 0.35, 'sine', vibrato=0.03, vib_rate=28), attack=0.01, release=0.05), 0.5)
    clank = mix(_metal(640, 0.35, 1), _metal(900, 0.3, 2), at=[0, 0.05])
    return mix(whistle, clank, at=[0, 0.4])


def lockpick():
    rng = random.Random(9)
    clicks, times = [], []
    t = 0.0
    while t < 0.9:
        clicks.append(gain(_metal(rng.uniform(1800, 3200), 0.05, int(t * 1000)), rng.uniform(0.3, 0.6)))
        times.append(t)
        t += rng.uniform(0.06, 0.14)
    clicks.append(_metal(1200, 0.25, 99))
    times.append(0.95)
    return mix(*clicks, at=times)


def invisible():
    s = tone(1800, 0.9, 'sine', freq_end=300)
    trem = [v * (0.6 + 0.4 * math.sin(2 * math.pi * 18 * i / RATE)) for i, v in enumerate(s)]
    shimmer = gain(tone(2400, 0.9, 'triangle', freq_end=600), 0.15)
    return env(mix(trem, shimmer), attack=0.02, release=0.4)


def _poof(seed=10, dur=0.45):
    return mix(env(lowpass(noise(dur, 1, seed), lambda t: 2500 * (1 - t) + 200), attack=0.005, release=dur * 0.8),
               gain(_thump(220, 70, dur * 0.6), 0.5))


def undercover():
    return _poof(10, 0.5)


def jutsu():
    sparkle = [gain(_chime(N(n), 0.3), 0.5) for n in ('A5', 'E6', 'A6')]
    return mix(_poof(11, 0.45), *sparkle, at=[0, 0.15, 0.22, 0.29])


def radar():
    ping = perc(tone(1250, 0.8, 'sine'), 0.18)
    return mix(ping, gain(ping, 0.35), gain(ping, 0.12), at=[0, 0.25, 0.5])


def hologram_open():
    sweep = gain(env(tone(300, 0.5, 'square', freq_end=1500, duty=0.3), release=0.1), 0.2)
    arp = [gain(perc(tone(N(n), 0.15, 'triangle'), 0.05), 0.5) for n in ('C5', 'G5', 'C6', 'G6')]
    return mix(lowpass(sweep, 3000), *arp, at=[0, 0.35, 0.42, 0.49, 0.56])


def kupang_pickup():
    a = env(tone(N('B5'), 0.07, 'square'), release=0.01)
    b = perc(tone(N('E6'), 0.25, 'square'), 0.08)
    return lowpass(seq(gain(a, 0.5), gain(b, 0.5)), 5000)


def kupang_burst():
    rng = random.Random(12)
    coins = []
    times = []
    for k in range(9):
        f = rng.choice((N('E6'), N('B5'), N('G#6'), N('E7')))
        coins.append(gain(lowpass(perc(tone(f, 0.15, 'square'), 0.05), 5000), 0.35))
        times.append(k * 0.06 + rng.uniform(0, 0.03))
    return mix(gain(_poof(13, 0.3), 0.6), *coins, at=[0] + times)


def level_up():
    notes = ['C5', 'D5', 'E5', 'G5', 'C6']
    parts = [gain(lowpass(perc(tone(N(n), 0.2, 'square', duty=0.25), 0.08), 4000), 0.4) for n in notes]
    final = gain(_chime(N('C6'), 0.8), 0.8)
    return mix(*parts, final, at=[i * 0.08 for i in range(5)] + [0.42])


def chat_emote():
    return perc(tone(320, 0.14, 'sine', freq_end=950), 0.05, attack=0.004)


def board_write():
    rng = random.Random(14)
    strokes, times = [], []
    t = 0.0
    for k in range(4):
        d = rng.uniform(0.05, 0.09)
        s = highpass(lowpass(noise(d, 1, 20 + k), 5000), 1800)
        strokes.append(gain(env(s, attack=0.005, release=0.02), 0.8))
        times.append(t)
        t += d + rng.uniform(0.02, 0.05)
    return mix(*strokes, at=times)


def board_erase():
    swishes = [gain(env(lowpass(noise(0.2, 1, 30 + k), 1600), attack=0.05, release=0.1), 0.8) for k in range(3)]
    return mix(*swishes, at=[0, 0.2, 0.4])


def _footstep(f0, seed):
    # A soft heel thump with a little scuff of grit on top; short enough to sit under the run cycle.
    heel = gain(perc(tone(f0, 0.09, 'sine', freq_end=f0 * 0.5), 0.025), 0.8)
    scuff = gain(env(highpass(lowpass(noise(0.05, 1, seed), 3500), 600), attack=0.003, release=0.03), 0.35)
    return mix(heel, scuff, at=[0, 0.004])


def footstep_01():
    return _footstep(150, 41)


def footstep_02():
    return _footstep(125, 42)


EFFECTS = {
    'PS_UI_Button_Click': button_click,
    'PS_UI_Popup_Valid': popup_valid,
    'PS_UI_Popup_Invalid': popup_invalid,
    'PS_UI_Reward': reward,
    'PS_UI_Countdown': countdown,
    'PS_UI_StartGame': start_game,
    'Placeholder_NotifyHostStart': notify_host_start,
    'Placeholder_RedirectCountdown': redirect_countdown,
    'PS_UI_Endscreen_v1': endscreen,
    'PS_UI_YouWon': you_won,
    'PS_UI_YouLose': you_lose,
    'PS_UI_Dash': dash,
    'PS_UI_BananaSlipped': banana_slipped,
    'PS_UI_StuckInMud': stuck_in_mud,
    'PS_UI_ThrowObject': throw_object,
    'PS_UI_BodyHit': body_hit,
    'PS_Flashbang': flashbang,
    'PS_UI_Caught': caught,
    'PS_Lockpick': lockpick,
    'PS_UI_Invisible': invisible,
    'PS_UI_Undercover': undercover,
    'PS_UI_Jutsu': jutsu,
    'PS_UI_Radar': radar,
    'PS_UI_HologramOpen': hologram_open,
    'PS_KupangPickup': kupang_pickup,
    'PS_KupangBurst': kupang_burst,
    'PS_UI_LevelUp': level_up,
    'PS_UI_Chat_emote': chat_emote,
    'PS_UI_board_write': board_write,
    'PS_UI_board_erase': board_erase,
    'PS_Footstep_01': footstep_01,
    'PS_Footstep_02': footstep_02,
}


# ---------------------------------------------------------------- music

class Loop:
    """A buffer of fixed length; notes that run past the end wrap to the start, so the
    file loops without a seam."""

    def __init__(self, beats, bpm):
        self.beat = 60.0 / bpm
        self.n = int(round(beats * self.beat * RATE))
        self.buf = [0.0] * self.n

    def add(self, sig, beat, vol=1.0):
        o = int(round(beat * self.beat * RATE))
        n = self.n
        buf = self.buf
        for i, s in enumerate(sig):
            buf[(o + i) % n] += s * vol


def _loop_lowpass(buf, cutoff):
    """Low-pass a loop as if it had been playing already: filter two copies, keep the second,
    so the filter's state at the end matches the start."""
    return lowpass(buf + buf, cutoff)[len(buf):]


def _pluck(freq, dur, bright=2500):
    s = mix(tone(freq, dur, 'triangle'), gain(tone(freq * 2, dur, 'sine'), 0.25))
    return perc(lowpass(s, bright), decay=dur / 2.5, attack=0.004)


def _pad(freq, dur):
    s = mix(tone(freq, dur, 'sine', vibrato=0.003, vib_rate=4.5), gain(tone(freq * 1.005, dur, 'triangle'), 0.4))
    return env(s, attack=dur * 0.25, release=dur * 0.35)


def _kick():
    return perc(tone(110, 0.25, 'sine', freq_end=40), 0.08)


def _snare(seed):
    return mix(gain(perc(highpass(noise(0.18, 1, seed), 1200), 0.05), 0.8), gain(perc(tone(190, 0.1, 'sine'), 0.04), 0.5))


def _hat(seed, dur=0.05):
    return perc(highpass(noise(dur, 1, seed), 6000), dur / 3)


def lobby_song():
    """Relaxed: 96 bpm, 8 bars, C - Am - F - G twice, soft plucks, walking bass, light hats."""
    bars = 8
    L = Loop(bars * 4, 96)
    prog = [('C4', 'E4', 'G4'), ('A3', 'C4', 'E4'), ('F3', 'A3', 'C4'), ('G3', 'B3', 'D4')] * 2
    roots = ['C3', 'A2', 'F2', 'G2'] * 2
    for b, chord in enumerate(prog):
        for note in chord:
            L.add(_pad(N(note), L.beat * 4), b * 4, 0.10)
        for k, beat in enumerate((0, 1.5, 2, 3.5)):
            L.add(_pluck(N(chord[k % 3]) * 2, L.beat * 1.2), b * 4 + beat, 0.16)
        root = N(roots[b])
        for beat, mult in ((0, 1), (2, 1.5), (3, 2)):
            L.add(perc(lowpass(tone(root * mult, L.beat, 'triangle'), 800), decay=L.beat / 1.5), b * 4 + beat, 0.35)
        for beat in range(4):
            L.add(_hat(100 + b * 4 + beat, 0.04), b * 4 + beat + 0.5, 0.05)
        L.add(_kick(), b * 4, 0.35)
        L.add(_kick(), b * 4 + 2.5, 0.2)
    # A gentle pentatonic tune, the same seed every time.
    rng = random.Random(21)
    scale = ['C5', 'D5', 'E5', 'G5', 'A5', 'C6']
    idx = 2
    beat = 0.0
    while beat < bars * 4 - 1:
        idx = max(0, min(len(scale) - 1, idx + rng.choice((-1, -1, 0, 1, 1, 2, -2))))
        length = rng.choice((0.5, 1, 1, 1.5, 2))
        if rng.random() < 0.8:
            L.add(_pluck(N(scale[idx]), L.beat * length + 0.2, 3500), beat, 0.22)
        beat += length
    return normalise(remove_dc(soft_clip(L.buf)), 0.8)  # no edge fades: the loop wraps seamlessly


def main_theme():
    """Tense chase: 150 bpm, 12 bars in A minor, driving bass, kick and snare, staccato lead."""
    bars = 12
    L = Loop(bars * 4, 150)
    prog = ['A2', 'F2', 'G2', 'E2'] * 3
    chords = {'A2': ('A3', 'C4', 'E4'), 'F2': ('F3', 'A3', 'C4'), 'G2': ('G3', 'B3', 'D4'), 'E2': ('E3', 'G#3', 'B3')}
    for b, root in enumerate(prog):
        f = N(root)
        for e in range(8):
            mult = 2 if e % 4 == 3 else 1
            s = env(lowpass(tone(f * mult, L.beat * 0.45, 'saw'), 700 + 300 * (e % 2)), attack=0.003, release=0.03)
            L.add(s, b * 4 + e * 0.5, 0.3)
        for beat in range(4):
            L.add(_kick(), b * 4 + beat, 0.5)
            L.add(_hat(300 + b * 8 + beat, 0.03), b * 4 + beat + 0.5, 0.06)
        L.add(_snare(400 + b), b * 4 + 1, 0.28)
        L.add(_snare(500 + b), b * 4 + 3, 0.28)
        for note in chords[root]:
            stab = env(lowpass(tone(N(note) * 2, L.beat * 0.3, 'square', duty=0.3), 2200), release=0.05)
            L.add(stab, b * 4 + 1.5, 0.06)
            L.add(stab, b * 4 + 3.5, 0.06)
    # The lead: a sneaky minor riff that climbs every fourth bar.
    riff = [('A4', 0, 0.5), ('C5', 0.75, 0.25), ('E5', 1, 0.5), ('D#5', 1.5, 0.25), ('E5', 2, 0.5),
            ('G5', 3, 0.25), ('F5', 3.5, 0.5)]
    for rep in range(bars // 2):
        shift = 2 ** ((rep % 3) * 2 / 12.0) if rep % 2 else 1.0
        for n, t, d in riff:
            s = env(lowpass(tone(N(n) * shift, L.beat * d, 'square', duty=0.25), 3500), attack=0.004, release=0.03)
            L.add(s, rep * 8 + t, 0.12)
            L.add(s, rep * 8 + 4 + t, 0.08)
    return normalise(remove_dc(soft_clip(_loop_lowpass(L.buf, 7000))), 0.8)  # no edge fades: it loops


MUSIC = {'PS_BGM_LobbySong': lobby_song, 'PS_BGM_MainTheme': main_theme}


def save_all(sound_dir):
    from .synth import write_wav
    names = []
    for name, fn in EFFECTS.items():
        write_wav(os.path.join(sound_dir, name + '.wav'), fade_edges(normalise(highpass(fn(), 25), 0.8)))
        names.append(name)
    for name, fn in MUSIC.items():
        write_wav(os.path.join(sound_dir, name + '.wav'), fn())
        names.append(name)
    with open(os.path.join(sound_dir, 'sounds.txt'), 'w') as fh:
        fh.write('\n'.join(sorted(names)) + '\n')
    return names
