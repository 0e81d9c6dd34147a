#!/usr/bin/python3
"""Synthesises the game's five sounds as WAV files: a miss, a hit, a sunk ship, a win, a loss.

Each is short (under a second), 16-bit mono at 44,100 Hz, built from sine tones, a seeded noise
and envelopes, standard library only, so the same bytes come out on every machine. The build runs
it into the build tree; the install copies what it wrote.
Run from anywhere:  python3 tools/make-sounds.py DIRECTORY
"""

import math
import pathlib
import random
import struct
import sys
import wave

RATE = 44100
PEAK = 0.8  # of full scale, so that the sum of layers never clips


def seconds(duration):
    return range(int(duration * RATE))


def decay(t, length, sharpness):
    """An envelope that starts at once and dies away over `length` seconds."""
    if t >= length:
        return 0.0
    attack = min(1.0, t / 0.004)  # 4 ms, so that the start does not click
    return attack * math.exp(-sharpness * t / length) * (1 - t / length)


def noise(seed, duration, cutoff_hz):
    """White noise through a one-pole low-pass: a rumble at low cut-offs, a hiss at high ones."""
    rng = random.Random(seed)
    alpha = 1 - math.exp(-2 * math.pi * cutoff_hz / RATE)
    value, out = 0.0, []
    for _ in seconds(duration):
        value += alpha * (rng.uniform(-1, 1) - value)
        out.append(value)
    top = max(abs(v) for v in out) or 1.0
    return [v / top for v in out]


def sweep(start_hz, end_hz, duration):
    """A sine whose pitch glides from start_hz to end_hz."""
    phase, out = 0.0, []
    n = int(duration * RATE)
    for i in range(n):
        hz = start_hz + (end_hz - start_hz) * i / n
        phase += 2 * math.pi * hz / RATE
        out.append(math.sin(phase))
    return out


def notes(pitches_hz, note_s, tail_s):
    """A run of plucked notes, each ringing into the next."""
    total = note_s * len(pitches_hz) + tail_s
    out = [0.0] * int(total * RATE)
    for k, hz in enumerate(pitches_hz):
        start = int(k * note_s * RATE)
        ring = note_s + tail_s if k == len(pitches_hz) - 1 else note_s * 1.6
        for i in seconds(ring):
            t = i / RATE
            tone = math.sin(2 * math.pi * hz * t) + 0.3 * math.sin(4 * math.pi * hz * t)
            if start + i < len(out):
                out[start + i] += tone * decay(t, ring, 3)
    return out


def miss():
    """A splash: a hiss that falls away, over a soft low plop."""
    length = 0.45
    hiss = noise(1, length, 3000)
    plop = sweep(300, 120, length)
    return [(0.7 * hiss[i] * decay(i / RATE, length, 4)
             + 0.4 * plop[i] * decay(i / RATE, 0.12, 2)) for i in seconds(length)]


def hit():
    """A dull blast: a low thump and a short rumble."""
    length = 0.4
    rumble = noise(2, length, 400)
    thump = sweep(140, 45, length)
    return [(0.8 * rumble[i] * decay(i / RATE, length, 5)
             + 0.7 * thump[i] * decay(i / RATE, 0.2, 2)) for i in seconds(length)]


def sunk():
    """A longer blast, then the ship's groan sinking in pitch."""
    length = 0.85
    rumble = noise(3, length, 600)
    groan = sweep(220, 55, length)
    return [(0.8 * rumble[i] * decay(i / RATE, 0.5, 4)
             + 0.5 * groan[i] * decay(i / RATE, length, 2)) for i in seconds(length)]


def win():
    """A rising major arpeggio: C, E, G and the C above."""
    return notes([523.25, 659.25, 783.99, 1046.5], 0.12, 0.35)


def loss():
    """A falling minor line: G, E flat, C and the B below, slower."""
    return notes([392.0, 311.13, 261.63, 246.94], 0.14, 0.35)


SOUNDS = {"miss": miss, "hit": hit, "sunk": sunk, "win": win, "loss": loss}


def write(path, samples):
    top = max(abs(s) for s in samples) or 1.0
    frames = b"".join(struct.pack("<h", round(32767 * PEAK * s / top)) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-sounds.py DIRECTORY")
    directory = pathlib.Path(sys.argv[1])
    directory.mkdir(parents=True, exist_ok=True)
    for name, make in SOUNDS.items():
        write(directory / f"{name}.wav", make())


if __name__ == "__main__":
    main()
