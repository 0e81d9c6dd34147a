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
from typing import NamedTuple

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


class Blast(NamedTuple):
    """A noise through a low-pass over a sine gliding in pitch, each with its gain and its
    envelope (how long it lasts, in seconds, and how sharply it dies away)."""

    length: float
    seed: int
    cutoff_hz: float
    noise_gain: float
    noise_fade: tuple
    glide_hz: tuple
    glide_gain: float
    glide_fade: tuple

    def samples(self):
        rumble = noise(self.seed, self.length, self.cutoff_hz)
        glide = sweep(*self.glide_hz, self.length)
        return [(self.noise_gain * rumble[i] * decay(i / RATE, *self.noise_fade)
                 + self.glide_gain * glide[i] * decay(i / RATE, *self.glide_fade))
                for i in seconds(self.length)]


class Tune(NamedTuple):
    """Plucked notes, `note_s` apart, the last ringing on for `tail_s`."""

    pitches_hz: tuple
    note_s: float
    tail_s: float

    def samples(self):
        return notes(self.pitches_hz, self.note_s, self.tail_s)


SOUNDS = {
    # A splash: a hiss that falls away, over a soft low plop.
    "miss": Blast(length=0.45, seed=1, cutoff_hz=3000, noise_gain=0.7, noise_fade=(0.45, 4),
                  glide_hz=(300, 120), glide_gain=0.4, glide_fade=(0.12, 2)),
    # A dull blast: a low thump and a short rumble.
    "hit": Blast(length=0.4, seed=2, cutoff_hz=400, noise_gain=0.8, noise_fade=(0.4, 5),
                 glide_hz=(140, 45), glide_gain=0.7, glide_fade=(0.2, 2)),
    # A longer blast, then the ship's groan sinking in pitch.
    "sunk": Blast(length=0.85, seed=3, cutoff_hz=600, noise_gain=0.8, noise_fade=(0.5, 4),
                  glide_hz=(220, 55), glide_gain=0.5, glide_fade=(0.85, 2)),
    # A rising major arpeggio: C, E, G and the C above.
    "win": Tune(pitches_hz=(523.25, 659.25, 783.99, 1046.5), note_s=0.12, tail_s=0.35),
    # A falling minor line: G, E flat, C and the B below, slower.
    "loss": Tune(pitches_hz=(392.0, 311.13, 261.63, 246.94), note_s=0.14, tail_s=0.35),
}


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
    for name, sound in SOUNDS.items():
        write(directory / f"{name}.wav", sound.samples())


if __name__ == "__main__":
    main()
