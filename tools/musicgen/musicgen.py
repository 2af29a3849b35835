#!/usr/bin/python3
"""Astral Heron's music, synthesised from the scores below.

Each track is rendered to 44.1 kHz stereo, written as WAV and encoded to mp3
with lame. Looping tracks are rendered circularly: whatever rings on past
the end of the loop (reverb, echoes, release tails) is folded back onto its
start, so the file joins itself without a seam.

    tools/musicgen/musicgen.py [output folder]   (default: data/music)

Needs python3-numpy and lame.
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
RNG = np.random.default_rng(1977)


def midi_hz(n):
    return 440.0 * 2.0 ** ((n - 69) / 12.0)


# ---------------------------------------------------------------- building blocks

def env_adsr(n, a, d, s, r, hold):
    """Attack, decay, sustain level, release (seconds); hold = gate length."""
    t = np.arange(n) / RATE
    e = np.empty(n)
    a = max(a, 1e-4)
    d = max(d, 1e-4)
    e = np.where(t < a, t / a, np.where(t < a + d, 1 - (1 - s) * (t - a) / d, s))
    rel = t > hold
    if np.any(rel):
        level = e[min(int(hold * RATE), n - 1)]
        e = np.where(rel, level * np.exp(-(t - hold) / max(r, 1e-4) * 4.0), e)
    return e


def onepole_lp(x, cutoff):
    """One-pole low-pass; cutoff may be an array (Hz per sample)."""
    cutoff = np.broadcast_to(np.asarray(cutoff, dtype=float), x.shape)
    k = 1.0 - np.exp(-2 * np.pi * cutoff / RATE)
    y = np.empty_like(x)
    acc = 0.0
    for i in range(len(x)):
        acc += k[i] * (x[i] - acc)
        y[i] = acc
    return y


def svf_lp(x, cutoff, q=0.7):
    """Two-pole state-variable low-pass (chamberlin), for the resonant voices."""
    cutoff = np.broadcast_to(np.asarray(cutoff, dtype=float), x.shape)
    f = 2 * np.sin(np.pi * np.minimum(cutoff, RATE / 6) / RATE)
    damp = 1.0 / q
    low = band = 0.0
    y = np.empty_like(x)
    for i in range(len(x)):
        low += f[i] * band
        high = x[i] - low - damp * band
        band += f[i] * high
        y[i] = low
    return y


def saw(freq, n, phase=0.0):
    t = np.arange(n) / RATE
    p = (phase + freq * t) % 1.0
    # PolyBLEP keeps the top end clean.
    dt = freq / RATE
    s = 2 * p - 1
    m = p < dt
    pm = p[m] / dt
    s[m] -= 2 * pm - pm ** 2 - 1
    m = p > 1 - dt
    pm = (p[m] - 1) / dt
    s[m] -= pm ** 2 + 2 * pm + 1
    return s


def square(freq, n, width=0.5):
    t = np.arange(n) / RATE
    p = (freq * t) % 1.0
    return np.where(p < width, 1.0, -1.0)


def tri(freq, n):
    t = np.arange(n) / RATE
    p = (freq * t) % 1.0
    return 4 * np.abs(p - 0.5) - 1


# ---------------------------------------------------------------- instruments

def lead(freq, dur, vel, bright=3000.0, vib=5.5):
    n = int((dur + 0.35) * RATE)
    t = np.arange(n) / RATE
    vibrato = 1 + 0.006 * np.sin(2 * np.pi * vib * t) * np.clip((t - 0.15) * 4, 0, 1)
    f = freq * vibrato
    ph = np.cumsum(f) / RATE
    s = (2 * (ph % 1.0) - 1) * 0.5 + (2 * ((ph * 1.004) % 1.0) - 1) * 0.5
    s = 0.7 * s + 0.3 * np.where((ph * 0.5) % 1.0 < 0.5, 1.0, -1.0)
    e = env_adsr(n, 0.01, 0.25, 0.7, 0.25, dur)
    s = svf_lp(s, bright * (0.35 + 0.65 * e), q=1.2)
    return s * e * vel


def pluck(freq, dur, vel, bright=2500.0):
    n = int((dur + 0.3) * RATE)
    s = square(freq, n, 0.3) * 0.6 + saw(freq * 2.0, n) * 0.2
    e = env_adsr(n, 0.003, 0.18, 0.25, 0.15, dur)
    s = svf_lp(s, bright * e + 200, q=1.5)
    return s * e * vel


def bass(freq, dur, vel, bright=900.0):
    n = int((dur + 0.12) * RATE)
    s = saw(freq, n) * 0.7 + square(freq * 0.5, n) * 0.3
    e = env_adsr(n, 0.004, 0.12, 0.75, 0.06, dur)
    fe = env_adsr(n, 0.002, 0.15, 0.2, 0.05, dur)
    s = svf_lp(s, 120 + bright * fe, q=1.6)
    return np.tanh(s * 1.8) * e * vel


def pad(freqs, dur, vel, bright=1400.0):
    n = int((dur + 1.2) * RATE)
    s = np.zeros(n)
    for f in freqs:
        for det in (-0.006, 0.0, 0.007):
            s += saw(f * (1 + det), n, phase=RNG.random())
    s /= 3 * len(freqs)
    e = env_adsr(n, 0.6, 0.5, 0.8, 1.0, dur)
    t = np.arange(n) / RATE
    s = onepole_lp(s, bright * (0.6 + 0.4 * np.sin(2 * np.pi * 0.15 * t)))
    return s * e * vel


def brass(freqs, dur, vel, bright=2600.0):
    n = int((dur + 0.4) * RATE)
    s = np.zeros(n)
    for f in freqs:
        s += saw(f, n) + saw(f * 1.003, n, phase=0.3)
    s /= 2 * len(freqs)
    e = env_adsr(n, 0.05, 0.3, 0.75, 0.3, dur)
    s = svf_lp(s, 300 + bright * e, q=0.9)
    return s * e * vel


def bell(freq, dur, vel):
    """FM bell: inharmonic partials that ring long."""
    n = int((dur + 2.5) * RATE)
    t = np.arange(n) / RATE
    mod_env = np.exp(-t * 3.0)
    mod = np.sin(2 * np.pi * freq * 3.5 * t) * 2.2 * mod_env
    s = np.sin(2 * np.pi * freq * t + mod) * np.exp(-t * 1.3)
    s += 0.3 * np.sin(2 * np.pi * freq * 2.0 * t) * np.exp(-t * 2.5)
    return s * vel * np.minimum(t / 0.002, 1)


def kick(vel=1.0):
    n = int(0.45 * RATE)
    t = np.arange(n) / RATE
    f = 45 + 110 * np.exp(-t * 28)
    s = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t * 7)
    s += RNG.standard_normal(n) * np.exp(-t * 200) * 0.3
    return np.tanh(s * 1.5) * vel


def snare(vel=1.0):
    n = int(0.3 * RATE)
    t = np.arange(n) / RATE
    noise = RNG.standard_normal(n)
    noise = noise - onepole_lp(noise, 1200)
    s = noise * np.exp(-t * 16) * 0.7
    s += np.sin(2 * np.pi * 190 * t) * np.exp(-t * 25) * 0.6
    return s * vel


def hat(vel=1.0, open_=False):
    n = int((0.35 if open_ else 0.07) * RATE)
    t = np.arange(n) / RATE
    noise = RNG.standard_normal(n)
    noise = noise - onepole_lp(noise, 7000)
    return noise * np.exp(-t * (9 if open_ else 70)) * vel * 0.5


def crash(vel=1.0):
    n = int(2.0 * RATE)
    t = np.arange(n) / RATE
    noise = RNG.standard_normal(n)
    noise = noise - onepole_lp(noise, 4000)
    return noise * np.exp(-t * 2.2) * vel * 0.45


def tom(freq, vel=1.0):
    n = int(0.6 * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.5 * np.exp(-t * 20))
    s = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t * 5)
    s += RNG.standard_normal(n) * np.exp(-t * 60) * 0.2
    return s * vel


# ---------------------------------------------------------------- mixing

class Track:
    def __init__(self, seconds, loop):
        self.n = int(seconds * RATE)
        self.loop = loop
        pad_tail = int(4 * RATE)
        self.buses = {}
        self.extra = pad_tail

    def bus(self, name):
        if name not in self.buses:
            self.buses[name] = np.zeros((2, self.n + self.extra))
        return self.buses[name]

    def add(self, name, start_s, sig, pan=0.0, gain=1.0):
        b = self.bus(name)
        i = int(start_s * RATE)
        if i >= self.n:
            return
        sig = sig[: b.shape[1] - i]
        left = np.cos((pan + 1) * np.pi / 4) * gain
        right = np.sin((pan + 1) * np.pi / 4) * gain
        b[0, i:i + len(sig)] += sig * left
        b[1, i:i + len(sig)] += sig * right


def delay(x, seconds, feedback, mix, cross=True):
    d = int(seconds * RATE)
    y = np.zeros_like(x)
    buf = x.copy()
    out = np.zeros_like(x)
    gain = mix
    for k in range(1, 8):
        shift = d * k
        if shift >= x.shape[1]:
            break
        src = buf[::-1] if (cross and k % 2) else buf
        out[:, shift:] += src[:, : x.shape[1] - shift] * gain
        gain *= feedback
    y = x + out
    return y


def reverb(x, size=1.0, mix=0.25):
    """A small Schroeder-style room: six decaying echo trains per side at
    mutually prime spacings, darkened, mixed under the dry signal."""
    out = np.zeros_like(x)
    for ch in range(2):
        sig = x[ch]
        acc = np.zeros_like(sig)
        for ms in (29.7, 37.1, 41.1, 43.7, 53.3, 61.1):
            d = int(ms * size * RATE / 1000) + ch * 23
            gain = 0.8
            shift = d
            while shift < len(sig) and gain > 0.015:
                acc[shift:] += sig[: len(sig) - shift] * gain
                shift += d
                gain *= 0.8
        out[ch] = onepole_lp(acc / 6, 4500)
    return x * (1 - mix * 0.4) + out * mix


def mixdown(track, sends):
    total = np.zeros((2, track.n + track.extra))
    for name, b in track.buses.items():
        fx = sends.get(name, {})
        y = b
        if "delay" in fx:
            y = delay(y, *fx["delay"])
        if "reverb" in fx:
            y = reverb(y, *fx["reverb"])
        total += y * fx.get("gain", 1.0)
    if track.loop:
        body = total[:, : track.n].copy()
        tail = total[:, track.n:]
        body[:, : tail.shape[1]] += tail  # fold the tail onto the start
        total = body
    else:
        # Let it ring out, then trim the silence.
        level = np.abs(total).max(axis=0)
        last = np.nonzero(level > 1e-3)[0]
        end = min(total.shape[1], (last[-1] if len(last) else track.n) + int(0.2 * RATE))
        total = total[:, :end]
        fade = int(0.15 * RATE)
        total[:, -fade:] *= np.linspace(1, 0, fade)
    # Gentle bus compression and a limiter keep it loud but clean.
    peak = np.abs(total).max()
    total = total / max(peak, 1e-9) * 1.25
    total = np.tanh(total) * 0.89
    return total


def write_mp3(path, stereo, kbps):
    pcm = (np.clip(stereo.T, -1, 1) * 32767).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "track.wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        subprocess.run(["lame", "--quiet", "-m", "j", "-q", "2", "--cbr", "-b", str(kbps), wav_path, path],
                       check=True)


# ---------------------------------------------------------------- scores

NOTE = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6, "G": 7,
        "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}


def n(name):
    """'A4' -> midi number."""
    pitch = name[:-1]
    octave = int(name[-1])
    return 12 * (octave + 1) + NOTE[pitch]


def chord(root, kind, octave=3):
    base = n(root + str(octave))
    shapes = {"m": (0, 3, 7), "M": (0, 4, 7), "m7": (0, 3, 7, 10), "M7": (0, 4, 7, 11), "sus": (0, 5, 7),
              "7": (0, 4, 7, 10), "add9": (0, 4, 7, 14)}
    return [base + i for i in shapes[kind]]


def melody(track, bus, line, beat, start=0.0, voice=lead, pan=0.0, gain=1.0, **kw):
    """line: list of (note name or None, beats)."""
    t = start
    for name, beats in line:
        if name:
            track.add(bus, t, voice(midi_hz(n(name)), beats * beat * 0.92, 1.0, **kw), pan, gain)
        t += beats * beat


def harbolenta():
    """Menu: a wistful A-minor theme over pads and a rippling arpeggio."""
    bpm = 104
    beat = 60 / bpm
    bar = 4 * beat
    bars = 16
    tr = Track(bars * bar, loop=True)
    prog = [("A", "m"), ("F", "M"), ("C", "M"), ("G", "M"), ("A", "m"), ("F", "M"), ("G", "M"), ("E", "M")] * 2
    for i, (root, kind) in enumerate(prog):
        notes = chord(root, kind, 3)
        tr.add("pad", i * bar, pad([midi_hz(x) for x in notes], bar * 0.98, 0.5), 0.0)
        # Bass: root on beat one, fifth on three.
        r = n(root + "2")
        tr.add("bass", i * bar, bass(midi_hz(r), beat * 1.8, 0.8, 500), 0.0)
        tr.add("bass", i * bar + 2 * beat, bass(midi_hz(r + 7), beat * 0.9, 0.6, 500), 0.0)
        tr.add("bass", i * bar + 3 * beat, bass(midi_hz(r + 12), beat * 0.9, 0.5, 500), 0.0)
        # Arpeggio in eighths across two octaves.
        arp = notes + [x + 12 for x in notes] + [notes[1] + 24]
        order = [0, 1, 2, 3, 4, 3, 2, 1]
        for k in range(8):
            note = arp[order[k] % len(arp)] + 12
            tr.add("arp", i * bar + k * beat / 2, pluck(midi_hz(note), beat * 0.4, 0.35, 1800), 0.4 if k % 2 else -0.4)
        # Light drums from bar 5.
        if i >= 4:
            tr.add("drums", i * bar, kick(0.7))
            tr.add("drums", i * bar + 2.5 * beat, kick(0.5))
            tr.add("drums", i * bar + beat, snare(0.35), 0.1)
            tr.add("drums", i * bar + 3 * beat, snare(0.4), 0.1)
            for k in range(8):
                tr.add("drums", i * bar + k * beat / 2, hat(0.25 if k % 2 else 0.15), -0.3)
    theme = [("E5", 1.5), ("A5", 0.5), ("C6", 1), ("B5", 1), ("A5", 1.5), ("E5", 0.5), ("F5", 2),
             ("G5", 1.5), ("E5", 0.5), ("C5", 2), ("D5", 1.5), ("B4", 0.5), ("G4", 2),
             ("A4", 1.5), ("C5", 0.5), ("E5", 1), ("A5", 1), ("G5", 1), ("F5", 1), ("E5", 1), ("D5", 1),
             ("C5", 1), ("B4", 1), ("D5", 1), ("B4", 1), ("G#4", 4)]
    answer = [("C6", 1.5), ("B5", 0.5), ("A5", 1), ("E5", 1), ("F5", 2), ("A5", 1), ("C6", 1),
              ("E6", 1.5), ("D6", 0.5), ("C6", 1), ("G5", 1), ("B5", 3), (None, 1),
              ("A5", 1), ("B5", 0.5), ("C6", 0.5), ("E6", 2), ("D6", 1), ("C6", 1), ("A5", 2),
              ("B5", 1.5), ("A5", 0.5), ("G5", 1), ("B5", 1), ("A5", 2), (None, 2)]
    melody(tr, "lead", theme, beat, start=4 * bar, pan=0.05, gain=0.55, bright=2200)
    melody(tr, "lead", answer, beat, start=12 * bar - 0 * beat, pan=0.05, gain=0.5, bright=2600)
    return mixdown(tr, {"pad": {"reverb": (1.3, 0.5), "gain": 0.8},
                        "arp": {"delay": (beat * 0.75, 0.35, 0.4), "reverb": (1.0, 0.3), "gain": 0.7},
                        "lead": {"delay": (beat * 0.75, 0.3, 0.3), "reverb": (1.2, 0.35)},
                        "bass": {"gain": 0.9},
                        "drums": {"reverb": (0.6, 0.15), "gain": 0.9}})


def dtf():
    """Levels: driving E-minor synth rock at 140 bpm."""
    bpm = 140
    beat = 60 / bpm
    bar = 4 * beat
    bars = 16
    tr = Track(bars * bar, loop=True)
    prog = [("E", "m"), ("C", "M"), ("D", "M"), ("B", "m"), ("E", "m"), ("C", "M"), ("A", "m"), ("B", "M")] * 2
    for i, (root, kind) in enumerate(prog):
        notes = chord(root, kind, 4)
        r = n(root + "2") if NOTE[root] <= NOTE["B"] else n(root + "1")
        if r > n("G2"):
            r -= 12
        # Galloping bass eighths with an octave pop on the offbeats.
        for k in range(8):
            note = r + (12 if k % 2 else 0)
            tr.add("bass", i * bar + k * beat / 2, bass(midi_hz(note), beat * 0.42, 0.9, 1400), 0.0)
        tr.add("pad", i * bar, brass([midi_hz(x) for x in notes], bar * 0.95, 0.35, 1800), 0.0)
        # Sixteenth arpeggio, panned wide.
        arp = notes + [notes[0] + 12]
        for k in range(16):
            tr.add("arp", i * bar + k * beat / 4, pluck(midi_hz(arp[k % 4] + 12), beat * 0.2, 0.3, 3200),
                   0.6 if (k // 2) % 2 else -0.6)
        # Drums: four on the floor, snare on two and four, sixteenth hats.
        for k in range(4):
            tr.add("drums", i * bar + k * beat, kick(1.0))
        tr.add("drums", i * bar + beat, snare(0.9), 0.05)
        tr.add("drums", i * bar + 3 * beat, snare(0.9), 0.05)
        if i % 4 == 3:
            for k in range(4):
                tr.add("drums", i * bar + 3 * beat + k * beat / 4, snare(0.45 + 0.12 * k), 0.05)
        for k in range(16):
            tr.add("drums", i * bar + k * beat / 4, hat(0.3 if k % 2 == 0 else 0.16, open_=(k % 8 == 6)), -0.35)
        if i % 8 == 0:
            tr.add("drums", i * bar, crash(0.8), 0.3)
    riff = [("B4", 0.5), ("E5", 0.5), ("G5", 0.5), ("B5", 1.0), ("A5", 0.5), ("G5", 0.5), ("F#5", 0.5),
            ("G5", 1.5), ("E5", 0.5), ("C5", 1.0), ("E5", 1.0),
            ("F#5", 0.5), ("A5", 0.5), ("D6", 1.0), ("C6", 0.5), ("B5", 0.5), ("A5", 1.0),
            ("B5", 2.0), ("F#5", 1.0), ("D#5", 1.0)]
    riff2 = [("E6", 1.0), ("D6", 0.5), ("B5", 0.5), ("G5", 1.0), ("B5", 1.0),
             ("C6", 1.0), ("B5", 0.5), ("G5", 0.5), ("E5", 2.0),
             ("A5", 0.5), ("B5", 0.5), ("C6", 1.0), ("E6", 1.0), ("D6", 1.0),
             ("D#6", 1.5), ("B5", 0.5), ("F#5", 1.0), ("D#5", 1.0)]
    melody(tr, "lead", riff, beat, start=4 * bar, gain=0.55, bright=3800)
    melody(tr, "lead", riff2, beat, start=8 * bar, gain=0.55, bright=4200)
    melody(tr, "lead", riff, beat, start=12 * bar, gain=0.55, bright=4200)
    return mixdown(tr, {"pad": {"reverb": (1.0, 0.3), "gain": 0.6},
                        "arp": {"delay": (beat * 0.75, 0.3, 0.3), "gain": 0.55},
                        "lead": {"delay": (beat * 0.5, 0.3, 0.25), "reverb": (1.0, 0.25)},
                        "bass": {"gain": 0.85},
                        "drums": {"reverb": (0.5, 0.12), "gain": 1.0}})


def epicwin():
    """Victory: a C-major brass fanfare with timpani, ringing out at the end."""
    bpm = 120
    beat = 60 / bpm
    bar = 4 * beat
    tr = Track(11 * bar, loop=False)
    prog = [("C", "M"), ("F", "M"), ("G", "M"), ("C", "M"), ("A", "m"), ("F", "M"), ("D", "7"), ("G", "sus"),
            ("G", "M"), ("C", "add9")]
    for i, (root, kind) in enumerate(prog):
        notes = chord(root, kind, 3)
        length = bar * (2.0 if i == len(prog) - 1 else 0.96)
        tr.add("brass", i * bar, brass([midi_hz(x) for x in notes], length, 0.5), 0.0)
        r = n(root + "2")
        tr.add("bass", i * bar, bass(midi_hz(r), beat * 1.9, 0.8, 600))
        tr.add("bass", i * bar + 2 * beat, bass(midi_hz(r), beat * 1.9, 0.7, 600))
        tr.add("drums", i * bar, tom(midi_hz(r + 12) / 2, 0.9), -0.2)
        if i < len(prog) - 1:
            tr.add("drums", i * bar + 2 * beat, tom(midi_hz(r + 19) / 2, 0.7), 0.2)
            tr.add("drums", i * bar + beat, snare(0.5))
            tr.add("drums", i * bar + 3 * beat, snare(0.55))
            tr.add("drums", i * bar + 3.5 * beat, snare(0.35))
        if i in (0, 4, 9):
            tr.add("drums", i * bar, crash(0.9), 0.3)
    # Timpani roll into the last chord.
    for k in range(12):
        tr.add("drums", 9 * bar - beat + k * beat / 12, tom(65, 0.3 + 0.05 * k), 0.0)
    fanfare = [("G4", 0.5), ("C5", 0.5), ("E5", 0.5), ("G5", 2.5),
               ("A5", 1.0), ("G5", 0.5), ("F5", 0.5), ("A5", 2.0),
               ("B5", 0.5), ("A5", 0.5), ("G5", 0.5), ("D6", 2.5),
               ("C6", 3.0), ("G5", 1.0),
               ("A5", 1.5), ("B5", 0.5), ("C6", 2.0),
               ("A5", 1.0), ("C6", 1.0), ("F6", 2.0),
               ("F#6", 1.5), ("E6", 0.5), ("D6", 2.0),
               ("D6", 2.0), ("C6", 1.0), ("D6", 1.0),
               ("B5", 2.0), ("D6", 1.0), ("F6", 1.0),
               ("E6", 6.0)]
    melody(tr, "lead", fanfare, beat, start=0.0, voice=brass_lead, gain=0.6)
    melody(tr, "lead", [(x and transpose(x, -12), b) for x, b in fanfare], beat, start=0.0, voice=brass_lead,
           gain=0.3, pan=-0.3)
    return mixdown(tr, {"brass": {"reverb": (1.4, 0.4), "gain": 0.7},
                        "lead": {"reverb": (1.4, 0.35)},
                        "bass": {"gain": 0.8},
                        "drums": {"reverb": (1.2, 0.3)}})


def brass_lead(freq, dur, vel):
    return brass([freq], dur, vel, bright=3400)


def transpose(name, semis):
    m = n(name) + semis
    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    return names[m % 12] + str(m // 12 - 1)


def winterchime():
    """The final picture: bells over a slow D-major pad, a quiet sparkle."""
    bpm = 80
    beat = 60 / bpm
    bar = 4 * beat
    tr = Track(9 * bar, loop=False)
    prog = [("D", "M7"), ("B", "m7"), ("G", "M7"), ("A", "sus"), ("D", "M7"), ("B", "m7"), ("G", "M7"),
            ("A", "7"), ("D", "add9")]
    for i, (root, kind) in enumerate(prog):
        notes = chord(root, kind, 3)
        tr.add("pad", i * bar, pad([midi_hz(x) for x in notes], bar * (1.6 if i == 8 else 0.98), 0.45, 1100))
        tr.add("bass", i * bar, pad([midi_hz(n(root + "2"))], bar * 0.98, 0.6, 400))
        for k in range(8):
            if RNG.random() < 0.6:
                note = notes[int(RNG.integers(0, len(notes)))] + 36
                tr.add("sparkle", i * bar + k * beat / 2, bell(midi_hz(note), 0.1, 0.08), RNG.uniform(-0.8, 0.8))
    chimes = [("F#5", 1), ("A5", 1), ("D6", 2), ("C#6", 1), ("B5", 1), ("F#5", 2),
              ("G5", 1), ("B5", 1), ("D6", 1), ("F#6", 1), ("E6", 4),
              ("F#6", 1), ("E6", 1), ("D6", 2), ("B5", 1), ("D6", 1), ("F#5", 2),
              ("G5", 1), ("A5", 1), ("B5", 1), ("D6", 1), ("C#6", 2), ("E6", 2),
              ("D6", 6)]
    melody(tr, "bells", chimes, beat, voice=lambda f, d, v: bell(f, d, v), gain=0.45, pan=0.1)
    return mixdown(tr, {"pad": {"reverb": (1.5, 0.5), "gain": 0.7},
                        "bass": {"gain": 0.6},
                        "bells": {"delay": (beat * 1.5, 0.35, 0.35), "reverb": (1.5, 0.5)},
                        "sparkle": {"reverb": (1.5, 0.6), "gain": 0.6}})


TRACKS = {
    "harbolenta.mp3": (harbolenta, 80),
    "dtf.mp3": (dtf, 80),
    "epicwin.mp3": (epicwin, 80),
    "winterchime.mp3": (winterchime, 64),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data", "music")
    only = sys.argv[2:] or list(TRACKS)
    os.makedirs(out, exist_ok=True)
    for name in only:
        make, kbps = TRACKS[name]
        audio = make()
        write_mp3(os.path.join(out, name), audio, kbps)
        print(f"{name}: {audio.shape[1] / RATE:.1f} s")


if __name__ == "__main__":
    main()
