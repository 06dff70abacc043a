# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Spectrum of a 16-bit 997 Hz tone converted from 44.1 kHz to 48 kHz, as a
device would convert it: writes docs/python_spectrum.png (or the path given).

    python3 python/examples/spectrum.py [out.png]
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import roduvivir32  # noqa: E402

in_rate, out_rate, seconds = 44100, 48000, 2
t = np.arange(in_rate * seconds) / in_rate
x = np.round(0.5 * 32767 * np.sin(2 * np.pi * 997 * t)).astype(np.int16)
y = roduvivir32.resample(x, in_rate, out_rate)

window = np.hanning(len(y))
spectrum = np.abs(np.fft.rfft(y * window)) / (np.sum(window) / 2) / 32768
freqs = np.fft.rfftfreq(len(y), 1 / out_rate)
db = 20 * np.log10(np.maximum(spectrum, 1e-12))

fig, ax = plt.subplots(figsize=(8, 3.6))
ax.plot(freqs / 1000, db, linewidth=0.6)
ax.set(xlim=(0, out_rate / 2000), ylim=(-160, 0), xlabel="frequency (kHz)", ylabel="dBFS",
       title=f"roduvivir32.resample: 997 Hz at -6 dBFS, int16, {in_rate} Hz to {out_rate} Hz")
ax.grid(alpha=0.3)
fig.tight_layout()
out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "docs" / "python_spectrum.png"
fig.savefig(out, dpi=110)
print(out)
