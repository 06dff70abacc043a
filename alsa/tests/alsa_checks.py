# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Shared pieces of the ALSA plugin tests: a private ALSA configuration, the
test signal, the library's own conversion through ctypes, and the checks an
output file must pass."""

import ctypes
import math
import os
import re
import subprocess

import numpy as np

# Sample formats: numpy type, bytes per sample, full scale. Packed 24-bit
# samples reach the converter as S24_LE (24 bits in 32-bit words).
FORMATS = {
    "S16_LE": (np.int16, 2, 32767),
    "S24_3LE": (np.int32, 3, 8388607),
    "S32_LE": (np.int32, 4, 2147483647),
}


def to_bytes(samples, fmt):
    if FORMATS[fmt][1] == 3:
        return samples.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    return samples.tobytes()


def write_config(path, out_file, out_rate, out_format=None, plug=False):
    """A rate PCM with this converter over a file PCM onto null: no sound
    card needed, and the file holds exactly what the converter handed on.
    Without out_format the device takes the player's format. With plug, a
    plug PCM stands in for the rate PCM and finds the converter through
    defaults.pcm.rate_converter, as a system configuration would."""
    fmt = f" format {out_format}" if out_format else ""
    if plug:
        conv = f"""defaults.pcm.rate_converter "roduvivir32"
pcm.conv {{
  type plug
  slave {{ pcm "sink" rate {out_rate}{fmt} }}
}}
"""
    else:
        conv = f"""pcm.conv {{
  type rate
  slave {{ pcm "sink" rate {out_rate}{fmt} }}
  converter "roduvivir32"
}}
"""
    with open(path, "w") as f:
        f.write(
            f"""pcm.sink {{
  type file
  slave.pcm {{ type null }}
  file "{out_file}"
  format "raw"
}}
""" + conv)


def alsa_env(plugin_dir, config):
    env = dict(os.environ)
    env["ALSA_PLUGIN_DIR"] = plugin_dir
    env["ALSA_CONFIG_PATH"] = config
    return env


def sweep(frames, rate, channels, top_hz):
    """A linear sweep from 50 Hz to top_hz per channel, each channel with its
    own level and phase so that swapped or shifted channels show."""
    t = np.arange(frames) / rate
    duration = frames / rate
    phase = 2 * math.pi * (50 * t + (top_hz - 50) * t * t / (2 * duration))
    return np.stack([(0.5 - 0.05 * c) * np.sin(phase + 0.7 * c) for c in range(channels)], axis=1)


def sweep_at(positions, frames, rate, channels, top_hz):
    """The same sweep evaluated at fractional input frame positions."""
    t = positions / rate
    duration = frames / rate
    phase = 2 * math.pi * (50 * t + (top_hz - 50) * t * t / (2 * duration))
    return np.stack([(0.5 - 0.05 * c) * np.sin(phase + 0.7 * c) for c in range(channels)], axis=1)


def quantise(signal, fmt):
    dtype, _, scale = FORMATS[fmt]
    return np.round(signal * scale).astype(dtype)


class ZelvorParam(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in
                ("in_sampling_rate", "in_channel", "out_sampling_rate", "out_channel", "pcm_format")]


class Library:
    """The library's own conversion of a whole signal, in large blocks."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)

    def convert(self, samples, in_rate, out_rate, pcm_format):
        frames, channels = samples.shape
        multi = channels > 2
        prefix = "Zelvor_MultiChannel_" if multi else "Zelvor_"
        param = ZelvorParam(in_rate, channels, out_rate, channels, pcm_format)
        size, scratch_size = ctypes.c_uint32(), ctypes.c_uint32()
        getattr(self.lib, prefix + "GetBufferSize")(ctypes.byref(size), ctypes.byref(scratch_size),
                                                    ctypes.byref(param))
        buffer = (ctypes.c_uint64 * (size.value // 8 + 1))()
        scratch = (ctypes.c_uint64 * (scratch_size.value // 8 + 1))()
        handle = ctypes.c_void_p()
        assert getattr(self.lib, prefix + "Open")(ctypes.byref(handle), buffer, ctypes.byref(param)) == 0
        process = getattr(self.lib, prefix + "Process")
        out_dtype = np.int16 if pcm_format == 0 else np.int32
        data = np.ascontiguousarray(samples)
        block_out = np.zeros((4096 * 64, channels), dtype=out_dtype)
        pieces = []
        pos = 0
        while pos < frames:
            block = np.ascontiguousarray(data[pos:pos + 1024])
            in_bytes = ctypes.c_uint32(block.nbytes)
            out_bytes = ctypes.c_uint32(block_out.nbytes)
            used = process(handle, scratch if multi else None, block.ctypes.data_as(ctypes.c_void_p),
                           ctypes.byref(in_bytes), block_out.ctypes.data_as(ctypes.c_void_p),
                           ctypes.byref(out_bytes))
            assert used > 0
            pos += used // (block.itemsize * channels)
            pieces.append(block_out[:out_bytes.value // (block_out.itemsize * channels)].copy())
        return np.concatenate(pieces)


def parse_dump(text):
    """What the plugin's dump reports: the library's rates and format, the
    period sizes and both parts of the latency."""
    lib = re.search(r"library: (\d+) Hz -> (\d+) Hz, pcm_format (\d), ([\w-]+) path", text)
    periods = re.search(r"periods: (\d+) -> (\d+) frames", text)
    latency = re.search(r"latency: (\d+) leading zero frames \(library\) \+ (\d+) carry frames", text)
    assert lib and periods and latency, "no converter dump in:\n" + text
    return {
        "lib_in": int(lib.group(1)), "lib_out": int(lib.group(2)), "pcm_format": int(lib.group(3)),
        "path": lib.group(4), "in_period": int(periods.group(1)), "out_period": int(periods.group(2)),
        "zeros": int(latency.group(1)), "carry": int(latency.group(2)),
    }


def read_raw(path, fmt, channels):
    return np.fromfile(path, dtype=FORMATS[fmt][0]).reshape(-1, channels)


def check_matches_library(out, played, dump, library):
    """The file must be the library's own output for the same input, led by
    the carry's zero frames, up to its end. Silence after the input flushes
    what the library still holds; it cannot change earlier output."""
    flush = np.zeros((4096, played.shape[1]), dtype=played.dtype)
    ref = library.convert(np.concatenate([played, flush]), dump["lib_in"], dump["lib_out"],
                          dump["pcm_format"])
    if dump["pcm_format"] != 0 and out.dtype == np.int16:
        # 32-bit library output for a 16-bit device: rounded half up, clamped.
        ref = np.minimum((ref.astype(np.int64) + 32768) >> 16, 32767).astype(np.int16)
    expected = np.concatenate([np.zeros((dump["carry"], out.shape[1]), dtype=ref.dtype), ref])
    assert len(expected) >= len(out), f"library gave {len(expected)} frames, plugin {len(out)}"
    diff = np.nonzero(np.any(out != expected[:len(out)], axis=1))[0]
    assert len(diff) == 0, f"first differing frame {diff[0]} of {len(out)}"


def check_continuity(out, frames, in_rate, dump, fmt, top_hz):
    """Every output frame against the analytic sweep at the time it stands for.
    The time base comes from the documented latency alone (the carry, the
    library's leading zero frames, and one input frame earlier on the
    arbitrary-ratio path), so one frame dropped or repeated anywhere shifts
    everything after it and shows as a large error once the sweep is high."""
    scale = FORMATS[fmt][2]
    delay = dump["carry"] + dump["zeros"]
    n = np.arange(len(out))
    # Input frames per output frame: exact on the table path; the
    # arbitrary-ratio path steps by in/out rounded to 1/32768, half up.
    lib_in, lib_out = dump["lib_in"], dump["lib_out"]
    if dump["path"] == "arbitrary-ratio":
        ratio, offset = ((lib_in * 65536 + lib_out) // (2 * lib_out)) / 32768, 1
    else:
        ratio, offset = lib_in / lib_out, 0
    pos = (n - delay) * ratio - offset
    ideal = sweep_at(pos, frames, in_rate, out.shape[1], top_hz)
    # Skip the filter's run-in and the tail, where the input has ended.
    settle = delay + 64 * max(1, dump["lib_out"] // dump["lib_in"])
    last = min(len(out), delay + int((frames - 64) * dump["lib_out"] / dump["lib_in"]))
    window = 256
    worst = 0.0
    for start in range(settle, last - window, window):
        seg = slice(start, start + window)
        err = np.sqrt(np.mean((out[seg] / scale - ideal[seg]) ** 2))
        worst = max(worst, err)
    assert last - settle > 10 * window, "too little output to judge"
    assert worst < 0.01, f"output departs from the sweep by {worst:.4f} RMS"


def run(cmd, env):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120)
