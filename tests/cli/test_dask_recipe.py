#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""The Dask recipe of docs/batch.md (tools/dask-convert.py) converts a folder
on a local cluster of two worker processes, every output byte for byte what
the converter's own batch (-o) writes; a missing input fails alone.

    test_dask_recipe.py CONVERTER RECIPE

Exits 77 (skipped) with a message where Dask's distributed scheduler is not
installed."""

import math
import os
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77


def write_wav(path, rate, channels, frames, seed):
    samples = bytearray()
    for n in range(frames):
        for c in range(channels):
            value = 0.4 * math.sin(2 * math.pi * (300 + 200 * c + seed) * n / rate)
            samples += struct.pack("<h", round(value * 32767))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    with open(path, "wb") as out:
        out.write(header + b"data" + struct.pack("<I", len(samples)) + samples)


def tree(folder):
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def main(converter, recipe):
    try:
        import distributed  # noqa: F401
    except ImportError:
        print("python3-distributed is not installed: the Dask recipe is not tested")
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        os.makedirs("corpus/speech")
        inputs = []
        for i, (rate, channels) in enumerate([(44100, 2), (48000, 1), (22050, 2), (96000, 6),
                                              (16000, 1), (44100, 1)]):
            name = f"corpus/{'speech/' if i % 2 else ''}f{i}.wav"
            write_wav(name, rate, channels, rate // 5, i)
            inputs.append(name)
        with open("list", "w", encoding="utf-8") as f:
            f.write("\n".join(inputs + ["corpus/missing.wav"]) + "\n")

        subprocess.run([converter, "-q", "-r", "48000", "-o", "batch", "corpus"], check=True)
        done = subprocess.run([sys.executable, recipe, "--workers", "2", "--converter", converter,
                               "-o", "dask", "list", "--", "-r", "48000"],
                              capture_output=True, text=True)
        if done.returncode != 1:
            print(f"expected exit status 1 for the missing input, got {done.returncode}:\n"
                  f"{done.stderr}")
            return 1
        if "dask-convert: error: corpus/missing.wav: " not in done.stderr:
            print(f"no error line for the missing input:\n{done.stderr}")
            return 1
        want, got = tree("batch"), tree("dask")
        if sorted(got) != sorted(want) or len(want) != len(inputs):
            print(f"outputs differ: {sorted(got)} against {sorted(want)}")
            return 1
        for name, data in want.items():
            if got[name] != data:
                print(f"{name}: the recipe's output differs from the converter's")
                return 1
    print(f"ok: {len(inputs)} files on two Dask workers, byte for byte the converter's")
    return 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
