# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""resample() of the installed module against the library called as a caller
would call it (ctypes, 1 MiB blocks of 16-bit input) on the same samples;
prints the pair, the channels, both best-of times and their quotient.
Usage: python3 python_overhead.py LIBRODUVIVIR32_SO [SECONDS]"""

import ctypes
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "tests"))
import c_reference  # noqa: E402
import roduvivir32  # noqa: E402

PAIRS = [(44100, 48000), (48000, 44100), (48000, 16000), (44100, 47952)]


def best(f, reps=5):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def library_time(lib, x, in_rate, out_rate):
    frames_per_block = (1 << 20) // (2 * x.shape[1])

    def run():
        conv = c_reference.CConverter(lib, in_rate, out_rate, x.shape[1], 0)
        for start in range(0, len(x), frames_per_block):
            conv.process(x[start:start + frames_per_block])
    return best(run)


def main():
    lib = c_reference.bind(ctypes.CDLL(sys.argv[1]))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    rng = np.random.default_rng(1)
    print("pair,channels,resample_s,library_s,ratio")
    for in_rate, out_rate in PAIRS:
        for channels in (1, 2):
            x = rng.integers(-20000, 20000, (int(seconds * in_rate), channels), dtype=np.int16)
            y = x[:, 0] if channels == 1 else x
            mine = best(lambda: roduvivir32.resample(y, in_rate, out_rate))
            theirs = library_time(lib, x, in_rate, out_rate)
            print(f"{in_rate}->{out_rate},{channels},{mine:.4f},{theirs:.4f},{mine / theirs:.3f}")


if __name__ == "__main__":
    main()
