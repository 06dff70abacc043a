# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Streaming conversion: random blocks give the one-shot result, the same
calls give the C library's bytes (retunes and resets included), and the
converter describes itself."""

import numpy as np
import pytest

import roduvivir32
from c_reference import CConverter, aligned_frames, lead_frames, rounded_ratio
from conftest import PATHS, signal

# (format, block dtype, the dtype resample() gives the same samples in)
FORMATS = [
    pytest.param(0, np.int16, np.int16, id="format0"),
    pytest.param(1, np.int16, np.int32, id="format1"),
    pytest.param(3, np.int32, np.int32, id="format3"),
    pytest.param(3, np.float64, np.float64, id="format3_float64"),
    pytest.param(3, np.float32, np.float32, id="format3_float32"),
]


def random_blocks(x, seed):
    """x cut at random points, with empty and one-frame blocks among them."""
    rng = np.random.default_rng(seed)
    cuts = np.sort(rng.integers(0, len(x), 12))
    cuts = np.concatenate([[0, 0, 1], cuts, [len(x)]])
    return [x[a:b] for a, b in zip(cuts[:-1], cuts[1:])]


@pytest.mark.parametrize("channels", [1, 2, 5])
@pytest.mark.parametrize("pcm_format, block_dtype, out_dtype", FORMATS)
@pytest.mark.parametrize("in_rate, out_rate, path", PATHS)
def test_random_blocks_and_flush_give_the_one_shot_result(in_rate, out_rate, path, pcm_format,
                                                          block_dtype, out_dtype, channels):
    x = signal(7001, channels, block_dtype, seed=3)
    conv = roduvivir32.Converter(in_rate, out_rate, channels, format=pcm_format)
    pieces = [conv.process(block) for block in random_blocks(x, seed=channels)]
    pieces.append(conv.flush())
    y = np.concatenate(pieces)
    assert y.dtype == out_dtype
    assert len(y) == conv.latency + aligned_frames(len(x), in_rate, out_rate, path)
    np.testing.assert_array_equal(y[conv.latency:], roduvivir32.resample(x, in_rate, out_rate,
                                                                         dtype=out_dtype))


# (opened at, retuned to): across paths, to equal rates, glides up and down
RETUNES = [
    pytest.param(44100, 48000, 47952, id="table_to_arbitrary"),
    pytest.param(44100, 48000, 48000, id="table_to_equal"),
    pytest.param(48000, 48000, 44100, id="equal_to_table"),
    pytest.param(48000, 44056, 48000 * 3, id="arbitrary_to_table_down"),
    pytest.param(32000, 44100, 8000, id="arbitrary_to_table_up"),
]


@pytest.mark.parametrize("channels", [1, 2, 6])
@pytest.mark.parametrize("pcm_format", [0, 2, 3])
@pytest.mark.parametrize("in_rate, out_rate, retune", RETUNES)
def test_same_calls_give_the_c_library_bytes(lib, in_rate, out_rate, retune, pcm_format, channels):
    dtype = np.int16 if pcm_format == 0 else np.int32
    x = signal(12000, channels, np.int16, seed=5).astype(dtype)
    if pcm_format == 2:
        x = x * 256 + 77  # 24-bit values in 32-bit words
    conv = roduvivir32.Converter(in_rate, out_rate, channels, format=pcm_format)
    ref = CConverter(lib, in_rate, out_rate, channels, pcm_format)
    # A retune mid-stream, a second one while the first glide runs, a third
    # with a reset while it glides, and blocks of many sizes in between.
    steps = [x[:3000], x[3000:4100], ("rate", retune), x[4100:4200], ("rate", in_rate),
             x[4200:6000], x[6000:9000], ("rate", retune), x[9000:9050], ("reset",), x[9050:]]
    got, want = [], []
    for step in steps:
        if isinstance(step, tuple):
            getattr(conv, {"rate": "set_input_rate", "reset": "reset"}[step[0]])(*step[1:])
            getattr(ref, {"rate": "set_input_rate", "reset": "reset"}[step[0]])(*step[1:])
            table = ref.path() == "table"
            assert conv.path == ref.path()
            assert conv.tap_count == (ref.record().tap_count if table else 0)
            continue
        got.append(conv.process(step))
        want.append(ref.process(step).reshape(got[-1].shape))
    np.testing.assert_array_equal(np.concatenate(got), np.concatenate(want))
    assert conv.latency == lead_frames(ref)


def test_flush_after_a_glide_covers_the_input():
    # 30000 frames at 44100 Hz, then at 48000 Hz after a 20 ms glide: the
    # output length worked out from the ratio moving linearly over 960
    # output frames. The glide starts where the filter reads, a few frames
    # behind the input handed over, so allow a few frames.
    n, switch, out = 60000, 30000, 48000
    conv = roduvivir32.Converter(44100, out, 1)
    lead = conv.latency
    total = len(conv.process(np.zeros(switch, np.int16)))
    conv.set_input_rate(48000)
    total += len(conv.process(np.ones(n - switch, np.int16)))
    assert conv.latency == lead  # the stream's own, until a reset
    total += len(conv.flush())
    glide_out = out * 20 // 1000
    glide_in = glide_out * (44100 / out + 1.0) / 2
    expected = switch * out / 44100 + glide_out + (n - switch - glide_in)
    assert abs(total - lead - expected) <= 4


def test_flush_starts_afresh():
    conv = roduvivir32.Converter(44100, 48000, 2)
    x = signal(3000, 2, np.int16)
    first = np.concatenate([conv.process(x), conv.flush()])
    again = np.concatenate([conv.process(x), conv.flush()])
    np.testing.assert_array_equal(first, again)
    assert conv.flush().shape == (0, 2)  # nothing fed since


def test_empty_blocks_and_shapes():
    conv = roduvivir32.Converter(48000, 16000, 1)
    assert conv.process(np.zeros(0, np.int16)).shape == (0,)
    assert conv.process(np.zeros((0, 1), np.int16)).shape == (0, 1)
    assert conv.flush().shape == (0, 1)
    assert conv.process(np.zeros(2400, np.int16)).ndim == 1


@pytest.mark.parametrize("in_rate, out_rate, pcm_format, path, table", [
    (44100, 48000, 0, "table", True),
    (48000, 16000, 3, "table", True),
    (44100, 47952, 0, "arbitrary", False),
    (48000, 48000, 0, "interpolation", False),
    (48000, 48000, 1, "bypass", False),
])
def test_describes_its_path(in_rate, out_rate, pcm_format, path, table):
    conv = roduvivir32.Converter(in_rate, out_rate, 2, format=pcm_format)
    assert conv.path == path
    assert (conv.tap_count > 0) == table and (conv.phase_count > 0) == table
    assert (conv.in_rate, conv.out_rate, conv.channels, conv.format) == (in_rate, out_rate, 2,
                                                                         pcm_format)
    text = repr(conv)
    assert f"{in_rate} Hz -> {out_rate} Hz" in text and f"latency {conv.latency} frame" in text
    assert ("taps per side" in text) == table


def test_retune_changes_path_and_rate():
    conv = roduvivir32.Converter(44100, 48000, 1)
    conv.set_input_rate(47952)
    assert (conv.in_rate, conv.path, conv.tap_count) == (47952, "arbitrary", 0)


def test_close_and_context_manager():
    with roduvivir32.Converter(44100, 48000, 1) as conv:
        conv.process(np.zeros(100, np.int16))
    assert conv.closed and repr(conv).endswith("closed>")
    for call in (lambda: conv.process(np.zeros(10, np.int16)), conv.flush, conv.reset,
                 lambda: conv.set_input_rate(48000), lambda: conv.latency, lambda: conv.path):
        with pytest.raises(ValueError, match="closed"):
            call()
    conv.close()  # closing again is harmless


def test_threads_convert_independently():
    # Conversions run with the GIL released: converters and one-shot calls
    # on several threads give what they give one after another, and a
    # converter shared by threads is driven one call at a time.
    from concurrent.futures import ThreadPoolExecutor

    x = signal(40000, 2, np.int16, seed=11)
    blocks = random_blocks(x, seed=4)

    def stream(in_rate):
        conv = roduvivir32.Converter(in_rate, 48000, 2)
        return np.concatenate([conv.process(b) for b in blocks] + [conv.flush()])

    rates = [44100, 47952, 32000, 96000] * 2
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(stream, rates))
        one_shots = list(pool.map(lambda r: roduvivir32.resample(x, r, 48000), rates))
    for rate, got, one_shot in zip(rates, together, one_shots):
        np.testing.assert_array_equal(got, stream(rate))
        np.testing.assert_array_equal(one_shot, roduvivir32.resample(x, rate, 48000))

    shared = roduvivir32.Converter(44100, 48000, 2)
    with ThreadPoolExecutor(4) as pool:
        outputs = list(pool.map(shared.process, [x[:10000]] * 8))
    total = sum(len(out) for out in outputs) + len(shared.flush())
    assert total == shared.latency + rounded_ratio(80000, 48000, 44100)


@pytest.mark.parametrize("channels", [12, 16, 24])
def test_many_channels_convert_in_groups_of_eight(channels):
    # More than 8 channels go through the wrapper 8 at a time: each group
    # comes out as those channels converted on their own.
    x = signal(6001, channels, np.int16, seed=channels)
    whole = roduvivir32.resample(x, 44100, 48000)
    conv = roduvivir32.Converter(44100, 48000, channels)
    streamed = np.concatenate([conv.process(block) for block in random_blocks(x, seed=1)] +
                              [conv.flush()])
    for first in range(0, channels, 8):
        group = np.ascontiguousarray(x[:, first:first + 8])
        np.testing.assert_array_equal(whole[:, first:first + 8],
                                      roduvivir32.resample(group, 44100, 48000))
        alone = roduvivir32.Converter(44100, 48000, group.shape[1])
        np.testing.assert_array_equal(
            streamed[:, first:first + 8],
            np.concatenate([alone.process(block) for block in random_blocks(group, seed=1)] +
                           [alone.flush()]))


@pytest.mark.parametrize("pcm_format, block_dtype, out_dtype", [
    pytest.param(0, np.int16, np.int16, id="S16"),
    pytest.param(1, np.int16, np.int32, id="S16_TO_S32"),
    pytest.param(3, np.int32, np.int32, id="S32"),
])
@pytest.mark.parametrize("in_rate, out_rate", [(192000, 11025), (352800, 11025)])
def test_pairs_beyond_one_instance_stream_in_two_stages(in_rate, out_rate, pcm_format,
                                                         block_dtype, out_dtype):
    # Streamed, the two stages give resample()'s result after the latency.
    x = signal(in_rate // 10, 2, block_dtype, seed=9)
    conv = roduvivir32.Converter(in_rate, out_rate, 2, format=pcm_format)
    y = np.concatenate([conv.process(block) for block in random_blocks(x, seed=2)] +
                       [conv.flush()])
    assert y.dtype == out_dtype
    np.testing.assert_array_equal(y[conv.latency:],
                                  roduvivir32.resample(x, in_rate, out_rate, dtype=out_dtype))
    with pytest.raises(ValueError):
        conv.set_input_rate(in_rate // 2)
