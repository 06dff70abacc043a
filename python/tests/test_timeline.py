# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Long inputs on arbitrary-ratio pairs, whose library step (in / out rounded
to 1/32768 of a frame) runs 5 to 32 ppm off the nominal ratio: the length and
every click where that step puts them, a stream flushed to the same samples,
and the nominal timeline within its bound."""

import numpy as np
import pytest

import roduvivir32
from c_reference import arbitrary_step, rounded_ratio

# in rate, out rate, seconds, nominal_timeline, the bound that gives in ms
CASES = [
    pytest.param(48000, 44056, 600, True, 5.0, id="48000_44056"),
    pytest.param(44100, 47952, 600, 1.0, 1.0, id="44100_47952"),
    pytest.param(48000, 48010, 600, 1, 1.0, id="48000_48010"),
    # Upsampling by 3.2 with a bound of 8 frames: some forty trims in two
    # minutes, each a glide whose ramp the plan must follow exactly.
    pytest.param(25611, 82606, 120, 0.1, 0.1, id="25611_82606"),
]


def peaks(y, near, reach):
    """Sub-frame positions of the largest sample within reach of each of
    near: the maximum refined by a parabola through it and its neighbours."""
    found = []
    for at in near:
        lo = max(1, int(at - reach))
        hi = min(len(y) - 1, int(at + reach) + 1)
        k = lo + int(np.argmax(y[lo:hi]))
        a, b, c = (float(v) for v in y[k - 1:k + 2]) if k + 1 < len(y) else (0.0, 1.0, 0.0)
        bend = a - 2 * b + c
        found.append(k + (0.5 * (a - c) / bend if bend else 0.0))
    return np.array(found)


@pytest.mark.parametrize("dtype, pcm_format", [(np.int16, 0), (np.int32, 3)],
                         ids=["int16", "int32"])
@pytest.mark.parametrize("in_rate, out_rate, seconds, timeline, bound_ms", CASES)
def test_long_inputs_keep_the_library_timing(in_rate, out_rate, seconds, timeline, bound_ms,
                                             dtype, pcm_format):
    frames = seconds * in_rate
    clicks = np.append(np.arange(0, seconds) * in_rate + 1234, frames - in_rate // 100)
    x = np.zeros(frames, dtype)
    x[clicks] = np.iinfo(dtype).max // 2

    # Input frame n lands at output frame (n + 1) / step - lead, the lead
    # being the output frames before input time 0 rounded to a whole frame.
    step = arbitrary_step(in_rate, out_rate)
    y = roduvivir32.resample(x, in_rate, out_rate)
    assert len(y) == rounded_ratio(frames, 32768, step)
    expected = (clicks + 1) * 32768 / step - rounded_ratio(1, 32768, step)
    assert np.max(np.abs(peaks(y, expected, 8) - expected)) <= 0.5

    conv = roduvivir32.Converter(in_rate, out_rate, 1, format=pcm_format)
    assert conv.ratio == pytest.approx(32768 / step, rel=1e-12)
    assert conv.ratio_offset_ppm == pytest.approx((32768 * in_rate / (step * out_rate) - 1) * 1e6)
    blocks = [conv.process(x[a:a + (1 << 20)]) for a in range(0, frames, 1 << 20)]
    streamed = np.concatenate(blocks + [conv.flush()])
    np.testing.assert_array_equal(streamed[conv.latency:], y)

    z = roduvivir32.resample(x, in_rate, out_rate, nominal_timeline=timeline)
    bound = bound_ms * out_rate / 1000
    assert abs(len(z) - rounded_ratio(frames, out_rate, in_rate)) <= bound
    nominal = clicks * out_rate / in_rate
    worst = np.max(np.abs(peaks(z, nominal, bound + 8) - nominal))
    # Within the bound (a tenth of a frame for finding a peak between whole
    # frames), and using it: the trims swing from one edge to the other.
    assert bound / 2 < worst <= bound + 0.1


@pytest.mark.parametrize("in_rate, out_rate", [(44100, 48000), (48000, 16000), (48000, 48000)])
def test_exact_pairs_keep_the_nominal_timeline_untouched(in_rate, out_rate):
    # Table-path pairs and equal rates run at exactly out / in: nothing to trim.
    conv = roduvivir32.Converter(in_rate, out_rate, 2)
    assert (conv.ratio, conv.ratio_offset_ppm) == (out_rate / in_rate, 0.0)
    x = np.zeros((in_rate * 20, 2), np.int16)
    x[::4801] = 20000
    np.testing.assert_array_equal(roduvivir32.resample(x, in_rate, out_rate, nominal_timeline=0.1),
                                  roduvivir32.resample(x, in_rate, out_rate))


def test_the_ratio_offset_stays_within_what_the_docs_state():
    # The step's rounding is at most half a unit of 32768 * in / out, so the
    # offset is at most 15.26 * out / in ppm: about 15 near 1:1, but far
    # more on large upsampling ratios (the documented table), and far less
    # on large downsampling ones.
    offsets = {}
    for in_rate, out_rate in [(1, 50), (1000, 48000), (22050, 1000000), (44100, 47952),
                              (48000, 44056), (3, 7), (7, 3), (48000, 3301), (997, 44100),
                              (44101, 96000), (10007, 20011)]:
        conv = roduvivir32.Converter(in_rate, out_rate, 1)
        if conv.path != "arbitrary":
            continue
        limit = 0.5 / 32768 * out_rate / in_rate * 1e6
        assert abs(conv.ratio_offset_ppm) <= limit * (1 + 1e-9), (in_rate, out_rate)
        offsets[(in_rate, out_rate)] = conv.ratio_offset_ppm
    # The pairs the docs quote.
    assert round(offsets[(1, 50)]) == 550
    assert round(offsets[(1000, 48000)]) == -488
    assert round(offsets[(22050, 1000000)]) == -644
    assert round(offsets[(48000, 44056)], 2) == 13.19
