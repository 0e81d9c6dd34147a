#!/usr/bin/python3
# Shows a screenshot as people with protanopia and with deuteranopia see it, beside the original:
# the three one above the other, each captioned. The simulation is Machado, Oliveira and
# Fernandes (2009) at full severity, applied to linear RGB.
#   tools/simulate-colour-blindness.py IN.png OUT.png
# Needs Debian's python3-numpy and python3-pil.
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

# Machado et al. 2009, severity 1.0, on linear RGB.
MATRICES = {
    "протанопия (красный не виден)": np.array([[0.152286, 1.052583, -0.204868],
                                               [0.114503, 0.786281, 0.099216],
                                               [-0.003882, -0.048116, 1.051998]]),
    "дейтеранопия (зелёный не виден)": np.array([[0.367322, 0.860646, -0.227968],
                                                 [0.280085, 0.672501, 0.047413],
                                                 [-0.011820, 0.042940, 0.968881]]),
}


def to_linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(linear):
    c = np.clip(linear, 0.0, 1.0)
    c = np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)
    return np.round(c * 255.0).astype(np.uint8)


def simulate(image, matrix):
    linear = to_linear(np.asarray(image, dtype=np.float64))
    return Image.fromarray(to_srgb(linear @ matrix.T))


def captioned(image, caption, font):
    strip = 22
    out = Image.new("RGB", (image.width, image.height + strip), "white")
    ImageDraw.Draw(out).text((6, 3), caption, fill="black", font=font)
    out.paste(image, (0, strip))
    return out


def main():
    source, target = sys.argv[1], sys.argv[2]
    original = Image.open(source).convert("RGB")
    try:
        font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)
    except OSError:
        font = ImageFont.load_default()
    panels = [captioned(original, "как есть", font)]
    panels += [captioned(simulate(original, m), name, font) for name, m in MATRICES.items()]
    out = Image.new("RGB", (original.width, sum(p.height for p in panels)), "white")
    y = 0
    for panel in panels:
        out.paste(panel, (0, y))
        y += panel.height
    out.save(target, optimize=True)


main()
