"""A tiny synthesiser: oscillators, envelopes, noise, filters and a WAV writer.

Sounds are lists of float samples in -1..1 at RATE Hz, mono. Everything is
deterministic: noise comes from seeded random sources.
"""
import math
import random
import struct
import wave

RATE = 22050
TAU = 2 * math.pi


def silence(dur):
    return [0.0] * int(dur * RATE)


def n_of(dur):
    return max(1, int(dur * RATE))


def tone(freq, dur, wave_kind='sine', vol=1.0, freq_end=None, curve='exp', vibrato=0.0, vib_rate=6.0,
         duty=0.5):
    """An oscillator whose pitch glides from freq to freq_end (exponentially or linearly)."""
    n = n_of(dur)
    out = [0.0] * n
    phase = 0.0
    f1 = freq_end if freq_end is not None else freq
    for i in range(n):
        t = i / n
        if f1 == freq:
            f = freq
        elif curve == 'exp':
            f = freq * (f1 / freq) ** t
        else:
            f = freq + (f1 - freq) * t
        if vibrato:
            f *= 1.0 + vibrato * math.sin(TAU * vib_rate * i / RATE)
        phase += f / RATE
        p = phase % 1.0
        if wave_kind == 'sine':
            v = math.sin(TAU * p)
        elif wave_kind == 'square':
            v = 1.0 if p < duty else -1.0
        elif wave_kind == 'triangle':
            v = 4 * p - 1 if p < 0.5 else 3 - 4 * p
        elif wave_kind == 'saw':
            v = 2 * p - 1
        else:
            raise ValueError(wave_kind)
        out[i] = v * vol
    return out


def noise(dur, vol=1.0, seed=1):
    rng = random.Random(seed)
    return [rng.uniform(-1, 1) * vol for _ in range(n_of(dur))]


def env(sig, attack=0.005, decay=None, sustain=1.0, release=0.05, shape='lin'):
    """Attack, optional exponential decay towards `sustain`, and a release at the end."""
    n = len(sig)
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    out = list(sig)
    for i in range(n):
        g = 1.0
        if i < a:
            g = i / a
        elif decay:
            g = sustain + (1 - sustain) * math.exp(-(i - a) / (decay * RATE))
        if i > n - r:
            g *= max(0.0, (n - i) / r)
        out[i] *= g
    return out


def perc(sig, decay=0.1, attack=0.002):
    """A plucked/struck envelope: quick attack, exponential fall to silence."""
    a = max(1, int(attack * RATE))
    out = [s * (i / a if i < a else math.exp(-(i - a) / (decay * RATE))) for i, s in enumerate(sig)]
    return fade_edges(out, 5) if len(out) > a else out


def lowpass(sig, cutoff):
    """One-pole low-pass; cutoff may be a number or a function of t (0..1)."""
    out = [0.0] * len(sig)
    y = 0.0
    n = len(sig)
    for i, x in enumerate(sig):
        fc = cutoff(i / n) if callable(cutoff) else cutoff
        k = 1 - math.exp(-TAU * fc / RATE)
        y += k * (x - y)
        out[i] = y
    return out


def highpass(sig, cutoff):
    low = lowpass(sig, cutoff)
    return [x - l for x, l in zip(sig, low)]


def mix(*parts, at=None):
    """Sum signals; `at` gives each part's start time in seconds."""
    at = at or [0.0] * len(parts)
    n = max(int(t * RATE) + len(p) for p, t in zip(parts, at))
    out = [0.0] * n
    for p, t in zip(parts, at):
        o = int(t * RATE)
        for i, s in enumerate(p):
            out[o + i] += s
    return out


def seq(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def gain(sig, g):
    return [s * g for s in sig]


def normalise(sig, peak=0.85):
    m = max((abs(s) for s in sig), default=0.0)
    if m <= 0:
        return sig
    return [s * peak / m for s in sig]


def fade_edges(sig, ms=4):
    """Short fades so a clip never starts or stops with a click."""
    k = max(1, int(ms * RATE / 1000))
    out = list(sig)
    for i in range(min(k, len(out))):
        out[i] *= i / k
        out[-1 - i] *= i / k
    return out


def remove_dc(sig):
    """Subtract the mean: keeps a loop's seam intact, unlike a filter."""
    m = sum(sig) / max(1, len(sig))
    return [s - m for s in sig]


def soft_clip(sig):
    return [math.tanh(s * 1.2) / math.tanh(1.2) for s in sig]


def note_freq(name):
    """'A4' -> 440.0; sharps as 'C#4'."""
    names = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith('#'):
        semis += 1
        rest = rest[1:]
    elif rest.startswith('b'):
        semis -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + (octave - 4) * 12) / 12.0)


def write_wav(path, sig):
    import os
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    for s in sig:
        v = int(round(max(-1.0, min(1.0, s)) * 32767))
        frames += struct.pack('<h', v)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
