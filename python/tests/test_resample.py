# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""One-shot conversion: the C library's bytes, the command-line converter's
samples, and the dtype, shape and length rules."""

import struct
import subprocess
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import roduvivir32
from c_reference import aligned, aligned_frames
from conftest import PATHS, signal

# (input dtype, output dtype, the library format they convert in)
KINDS = [
    pytest.param(np.int16, np.int16, 0, id="int16"),
    pytest.param(np.int16, np.int32, 1, id="int16_to_int32"),
    pytest.param(np.int32, np.int32, 3, id="int32"),
]


@pytest.mark.parametrize("channels", [1, 2, 3, 8])
@pytest.mark.parametrize("in_dtype, out_dtype, pcm_format", KINDS)
@pytest.mark.parametrize("in_rate, out_rate, path", PATHS)
def test_matches_c_library(lib, in_rate, out_rate, path, in_dtype, out_dtype, pcm_format, channels):
    x = signal(3001, channels, in_dtype)
    y = roduvivir32.resample(x, in_rate, out_rate, dtype=out_dtype)
    assert y.dtype == out_dtype
    assert y.shape == (aligned_frames(3001, in_rate, out_rate, path), channels)
    np.testing.assert_array_equal(y, aligned(lib, x, in_rate, out_rate, pcm_format))


def test_one_dimensional_is_mono(lib):
    x = signal(5000, 1, np.int16)
    y = roduvivir32.resample(x[:, 0], 44100, 48000)
    assert y.shape == (5442,)  # round(5000 * 48000 / 44100) = round(5442.18)
    np.testing.assert_array_equal(y, aligned(lib, x, 44100, 48000, 0)[:, 0])


def test_done_when_example():
    assert roduvivir32.resample(np.zeros(441, np.int16), 44100, 48000).shape == (480,)


def test_empty_input():
    assert roduvivir32.resample(np.zeros((0, 2), np.int32), 44100, 48000).shape == (0, 2)


@pytest.mark.parametrize("view", [
    pytest.param(lambda a: a[::2], id="strided_frames"),
    pytest.param(lambda a: a[:, ::-1], id="reversed_channels"),
    pytest.param(lambda a: np.asfortranarray(a), id="fortran_order"),
])
def test_non_contiguous_input_is_copied(view):
    x = view(signal(4000, 2, np.int16))
    np.testing.assert_array_equal(roduvivir32.resample(x, 48000, 44100),
                                  roduvivir32.resample(np.ascontiguousarray(x), 48000, 44100))


def test_float64_round_trips_the_integer_path():
    # float64 holds every 32-bit sample exactly: the float path is the
    # integer path scaled by 2^31.
    x = signal(6000, 2, np.int32)
    ints = roduvivir32.resample(x, 44100, 47952)
    floats = roduvivir32.resample(x / 2.0**31, 44100, 47952)
    assert floats.dtype == np.float64
    assert np.max(np.abs(floats * 2.0**31 - ints)) <= 1


def test_float32_round_trips_the_integer_path():
    # Samples with 24 significant bits are exact in float32; the output is
    # rounded to float32, so it is within half a float32 step of the integers.
    x = signal(6000, 2, np.int32) & ~0xFF
    ints = roduvivir32.resample(x, 48000, 44100)
    floats = roduvivir32.resample((x / 2.0**31).astype(np.float32), 48000, 44100)
    assert floats.dtype == np.float32
    wide = roduvivir32.resample((x / 2.0**31).astype(np.float32), 48000, 44100, dtype=np.float64)
    assert np.max(np.abs(wide * 2.0**31 - ints)) <= 1
    wide_ints = ints.astype(np.float64)  # abs() of the int32 minimum would wrap
    assert np.all(np.abs(floats * 2.0**31 - wide_ints) <= np.abs(wide_ints) * 2.0**-24 + 1)


@pytest.mark.parametrize("in_rate, out_rate, channels", [
    (44100.0, 48000, 2.0),
    (np.int64(44100), np.float32(48000), np.int8(2)),
    (Decimal("44100"), Fraction(48000), np.uint64(2)),
])
def test_rates_are_whole_numbers_of_any_numeric_type(in_rate, out_rate, channels):
    x = signal(3000, 2, np.int16)
    expected = roduvivir32.resample(x, 44100, 48000)
    np.testing.assert_array_equal(roduvivir32.resample(x, in_rate, out_rate), expected)
    conv = roduvivir32.Converter(in_rate, out_rate, channels, format=np.int32(0))
    assert (conv.in_rate, conv.out_rate, conv.channels, conv.format) == (44100, 48000, 2, 0)
    y = np.concatenate([conv.process(x), conv.flush()])
    np.testing.assert_array_equal(y[conv.latency:], expected)
    conv.set_input_rate(np.float64(47952.0))
    assert conv.in_rate == 47952


def test_array_likes_are_taken_as_numpy_converts_them():
    x = signal(3000, 2, np.float64)
    expected = roduvivir32.resample(x, 48000, 44100)
    for like in (x.tolist(), tuple(map(tuple, x)), memoryview(x)):
        np.testing.assert_array_equal(roduvivir32.resample(like, 48000, 44100), expected)
    blocks = roduvivir32.Converter(48000, 44100, 2, format=roduvivir32.PCM_S32)
    arrays = roduvivir32.Converter(48000, 44100, 2, format=roduvivir32.PCM_S32)
    np.testing.assert_array_equal(blocks.process(x[:1000].tolist()), arrays.process(x[:1000]))


def test_float_clamps_beyond_full_scale():
    x = np.array([2.0, -3.0, 1.0, -1.0] * 300, np.float64)
    y = roduvivir32.resample(x, 48000, 48000, dtype=np.int32)
    scaled = np.array([2**31 - 1, -(2**31), 2**31 - 1, -(2**31)] * 300, np.int32)
    np.testing.assert_array_equal(y, roduvivir32.resample(scaled, 48000, 48000))


# ---- The command-line converter ------------------------------------------


def write_wav(path, x, rate):
    """x (frames, channels): int16/int32 as PCM, float32/float64 as IEEE float."""
    floating = x.dtype.kind == "f"
    bits = x.dtype.itemsize * 8
    data = np.ascontiguousarray(x).astype(x.dtype.newbyteorder("<")).tobytes()
    channels = x.shape[1]
    fmt = struct.pack("<HHIIHH", 3 if floating else 1, channels, rate,
                      rate * channels * bits // 8, channels * bits // 8, bits)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if floating:
        chunks += b"fact" + struct.pack("<II", 4, len(x))
    chunks += b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


@pytest.mark.parametrize("channels", [1, 2, 3])
@pytest.mark.parametrize("in_dtype, out_dtype, options", [
    pytest.param(np.int16, np.int16, [], id="int16"),
    pytest.param(np.int16, np.int32, ["-b", "32"], id="int16_to_int32"),
    pytest.param(np.int32, np.int32, [], id="int32"),
    pytest.param(np.float32, np.int32, ["-e", "signed"], id="float32_to_int32"),
    pytest.param(np.float64, np.int32, ["-b", "32", "-e", "signed"], id="float64_to_int32"),
    # Float input stays float, in its own width.
    pytest.param(np.float32, np.float32, [], id="float32"),
    pytest.param(np.float64, np.float64, [], id="float64"),
])
@pytest.mark.parametrize("in_rate, out_rate, path", PATHS)
def test_matches_command_line_converter(cli, tmp_path, in_rate, out_rate, path, in_dtype,
                                        out_dtype, options, channels):
    x = signal(2500, channels, in_dtype, seed=7)
    write_wav(tmp_path / "in.wav", x, in_rate)
    run = subprocess.run([cli, "-q", "-r", str(out_rate), *options, str(tmp_path / "in.wav"), "-"],
                         capture_output=True, check=True)
    expected = np.frombuffer(run.stdout, np.dtype(out_dtype).newbyteorder("<"))
    y = roduvivir32.resample(x, in_rate, out_rate, dtype=out_dtype)
    np.testing.assert_array_equal(y.reshape(-1), expected)


@pytest.mark.parametrize("in_dtype, out_dtype, options", [
    pytest.param(np.int16, np.int16, [], id="int16"),
    pytest.param(np.int32, np.int32, [], id="int32"),
    pytest.param(np.float32, np.float32, [], id="float32"),
])
@pytest.mark.parametrize("in_rate, out_rate", [(192000, 11025), (352800, 11025), (384000, 8000)])
def test_pairs_beyond_one_instance_match_the_converters_two_stages(cli, tmp_path, in_rate,
                                                                   out_rate, in_dtype, out_dtype,
                                                                   options):
    x = signal(in_rate // 10, 2, in_dtype, seed=5)
    write_wav(tmp_path / "in.wav", x, in_rate)
    run = subprocess.run([cli, "-q", "-r", str(out_rate), *options, str(tmp_path / "in.wav"), "-"],
                         capture_output=True, check=True)
    expected = np.frombuffer(run.stdout, np.dtype(out_dtype).newbyteorder("<"))
    y = roduvivir32.resample(x, in_rate, out_rate, dtype=out_dtype)
    assert len(y) == len(expected) // 2
    np.testing.assert_array_equal(y.reshape(-1), expected)
