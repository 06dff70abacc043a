# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""aplay plays WAV files through the plugin into a file: the file must hold
exactly one output period per input period, match the library's own output
behind the documented carry, and follow the sweep without a slip.
Also: rate pairs and channel counts the converter cannot serve fail at
set-up with the plugin's error.

Usage: test_aplay.py PLUGIN_DIR LIBRARY WORK_DIR"""

import math
import os
import sys
import wave

import numpy as np

import alsa_checks as ac

# in rate, out rate, channels, file format, device format, input period
# (frames) chosen so that the output period is whole and the periods keep the
# nominal ratio, and whether a plug PCM finds the converter as the default.
CASES = [
    (44100, 48000, 2, "S16_LE", "S16_LE", 1470, False),
    (48000, 44100, 1, "S16_LE", "S16_LE", 1600, False),
    (8000, 48000, 6, "S16_LE", "S16_LE", 500, False),
    (48000, 47952, 2, "S32_LE", "S32_LE", 1000, False),  # drift pair, arbitrary-ratio path
    (44100, 48000, 6, "S32_LE", "S32_LE", 1470, False),
    (8000, 48000, 1, "S32_LE", "S32_LE", 500, False),
    (48000, 44100, 2, "S24_3LE", "S32_LE", 1600, False),  # 24-bit samples in 32-bit words
    (44100, 48000, 2, "S16_LE", "S32_LE", 1470, False),   # 16-bit in, 32-bit out
    (48000, 44100, 3, "S32_LE", "S16_LE", 1600, False),   # 32-bit path onto a 16-bit device
    (44100, 48000, 2, "S16_LE", "S16_LE", 1470, True),    # plug PCM, default converter
]

# Set-ups the converter must refuse, and the reason it gives.
REFUSED = [
    (48000, 1000, 2, "beyond the converter's reach"),   # 48:1 downsampling
    (48000, 44100, 9, "1 to 8 channels"),
]


def write_wav(path, samples, rate, fmt):
    with wave.open(path, "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(ac.FORMATS[fmt][1])
        w.setframerate(rate)
        w.writeframes(ac.to_bytes(samples, fmt))


def play_case(work, plugin_dir, library, in_rate, out_rate, channels, fmt, out_fmt, in_period, plug):
    name = f"{in_rate}_{out_rate}_{channels}ch_{fmt}_{out_fmt}" + ("_plug" if plug else "")
    frames = int(1.3 * in_rate) + 77  # a partial last period
    top = 0.4 * min(in_rate, out_rate)
    played = ac.quantise(ac.sweep(frames, in_rate, channels, top), fmt)
    wav = os.path.join(work, name + ".wav")
    raw = os.path.join(work, name + ".raw")
    conf = os.path.join(work, name + ".conf")
    write_wav(wav, played, in_rate, fmt)
    ac.write_config(conf, raw, out_rate, None if out_fmt == fmt else out_fmt, plug)
    if os.path.exists(raw):
        os.remove(raw)
    res = ac.run(["aplay", "-v", "-D", "conv", f"--period-size={in_period}",
                  f"--buffer-size={4 * in_period}", wav], ac.alsa_env(plugin_dir, conf))
    assert res.returncode == 0, res.stderr
    dump = ac.parse_dump(res.stdout + res.stderr)
    out_period = in_period * out_rate // in_rate
    assert (dump["in_period"], dump["out_period"]) == (in_period, out_period), dump
    assert (dump["lib_in"], dump["lib_out"]) == (in_rate, out_rate), dump
    out = ac.read_raw(raw, out_fmt, channels)

    # aplay fills its last period with silence, so every period is whole.
    periods = math.ceil(frames / in_period)
    assert len(out) == periods * out_period, f"{len(out)} frames, expected {periods * out_period}"
    padded = np.concatenate([played, np.zeros((periods * in_period - frames, channels), played.dtype)])
    ac.check_matches_library(out, padded, dump, library)
    ac.check_continuity(out, frames, in_rate, dump, out_fmt, top)
    print(f"ok {name}: {len(out)} frames, {dump['path']} path, carry {dump['carry']}")


def refused_case(work, plugin_dir, in_rate, out_rate, channels, reason):
    name = f"refuse_{in_rate}_{out_rate}_{channels}ch"
    conf = os.path.join(work, name + ".conf")
    ac.write_config(conf, os.path.join(work, name + ".raw"), out_rate)
    res = ac.run(["aplay", "-D", "conv", "-t", "raw", "-f", "S16_LE", "-r", str(in_rate),
                  "-c", str(channels), "-s", "4800", "/dev/zero"], ac.alsa_env(plugin_dir, conf))
    assert res.returncode != 0, f"{name} was accepted"
    assert "roduvivir32: cannot convert" in res.stderr and reason in res.stderr, res.stderr
    print(f"ok {name}: refused ({reason})")


def main():
    plugin_dir, library_path, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    library = ac.Library(library_path)
    for case in CASES:
        play_case(work, plugin_dir, library, *case)
    for case in REFUSED:
        refused_case(work, plugin_dir, *case)


if __name__ == "__main__":
    main()
