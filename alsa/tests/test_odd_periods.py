# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""A program that opens the PCM with alsa-lib directly plays through the plugin
with odd period sizes and odd write sizes, so the device period is not in the
nominal ratio: the plugin must run the library at the ratio of the periods,
hand on every period whole, match the library's own output at that ratio and
follow the sweep without a slip, the drained last partial period included.
Long streams must keep the carry bounded without zero-filling or dropping
anything, where the library's ratio differs slightly from the periods'.

Usage: test_odd_periods.py PLAYER PLUGIN_DIR LIBRARY WORK_DIR"""

import os
import re
import sys

import alsa_checks as ac

# in rate, out rate, channels, format, period, write size, seconds
CASES = [
    (44100, 48000, 2, "S16_LE", 1001, 333, 1.5),
    (48000, 44100, 6, "S32_LE", 997, 1500, 1.5),
    (22050, 48000, 1, "S16_LE", 129, 77, 1.0),
]

# Long streams whose library ratio (the arbitrary-ratio path's 1/32768 step)
# drifts against the periods by up to a few frames per second.
LONG = [
    (8000, 44101, 2, "S16_LE", 401, 1000, 90.0),
    (48000, 47952, 3, "S32_LE", 1003, 4096, 60.0),
]


def play(work, player, plugin_dir, in_rate, out_rate, channels, fmt, period, chunk, seconds):
    name = f"odd_{in_rate}_{out_rate}_{channels}ch_{fmt}_{period}"
    frames = int(seconds * in_rate) + 13
    top = 0.4 * min(in_rate, out_rate)
    played = ac.quantise(ac.sweep(frames, in_rate, channels, top), fmt)
    src = os.path.join(work, name + ".in")
    raw = os.path.join(work, name + ".raw")
    conf = os.path.join(work, name + ".conf")
    played.tofile(src)
    ac.write_config(conf, raw, out_rate)
    if os.path.exists(raw):
        os.remove(raw)
    res = ac.run([player, "conv", fmt, str(in_rate), str(channels), str(period), str(chunk), src],
                 ac.alsa_env(plugin_dir, conf))
    assert res.returncode == 0, res.stdout + res.stderr
    assert "xruns: 0" in res.stdout, res.stdout
    dump = ac.parse_dump(res.stdout)
    assert dump["in_period"] == period, dump
    out = ac.read_raw(raw, fmt, channels)
    os.remove(src)
    os.remove(raw)

    # The library runs at the ratio the periods impose, which stays within a
    # period's rounding of the nominal one.
    ratio = dump["out_period"] / dump["in_period"]
    assert abs(dump["lib_in"] / dump["lib_out"] * ratio - 1) < 1e-6 + 0.5 / dump["lib_in"], dump
    assert abs(ratio / (out_rate / in_rate) - 1) <= 1.0 / dump["out_period"], dump
    # Every frame in has its counterpart out: whole periods and the drained
    # remainder, to the nearest frame.
    assert abs(len(out) - frames * ratio) <= 1, f"{len(out)} frames for {frames * ratio:.1f}"
    return name, played, out, dump, frames, top, res.stdout


def main():
    player, plugin_dir, library_path, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    library = ac.Library(library_path)
    for in_rate, out_rate, channels, fmt, period, chunk, seconds in CASES:
        name, played, out, dump, frames, top, _ = play(work, player, plugin_dir, in_rate, out_rate,
                                                       channels, fmt, period, chunk, seconds)
        ac.check_matches_library(out, played, dump, library)
        ac.check_continuity(out, frames, in_rate, dump, fmt, top)
        print(f"ok {name}: periods {dump['in_period']} -> {dump['out_period']}, library at "
              f"{dump['lib_in']} Hz, {dump['path']} path")
    for case in LONG:
        name, _, out, dump, _, _, text = play(work, player, plugin_dir, *case)
        stats = re.search(r"trim: (-?\d+) Hz, (\d+) changes; zero-filled (\d+) frames, dropped (\d+)", text)
        assert stats, text
        trims, zero_filled, dropped = (int(stats.group(i)) for i in (2, 3, 4))
        assert (zero_filled, dropped) == (0, 0), stats.group(0)
        print(f"ok {name}: {len(out)} frames, {trims} trim changes, nothing zero-filled or dropped")

if __name__ == "__main__":
    main()
