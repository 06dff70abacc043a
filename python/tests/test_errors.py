# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Refusals: Python exceptions that carry the library's reasons."""

import numpy as np
import pytest

import roduvivir32

z16 = np.zeros(100, np.int16)


@pytest.mark.parametrize("call, error, reason", [
    # Rates out of reach, with the limits named.
    (lambda: roduvivir32.resample(z16, 1000, 2600000), ValueError, "at most 50 times apart"),
    # resample() reaches further than one instance, through two (see
    # test_resample.py), but not this far.
    (lambda: roduvivir32.resample(z16, 48000, 40), ValueError, "30:1"),
    (lambda: roduvivir32.resample(z16, 48000, 40), ValueError, "14.57:1"),
    (lambda: roduvivir32.Converter(48000, 40, 1), ValueError, "beyond the library's reach"),
    (lambda: roduvivir32.resample(z16, 0, 48000), ValueError, "positive"),
    (lambda: roduvivir32.resample(z16, 44100, -1), ValueError, "positive"),
    (lambda: roduvivir32.Converter(44100, 2**32, 1), ValueError, "2\\^32"),
    # Channels and shapes.
    (lambda: roduvivir32.resample(np.zeros((10, 1025), np.int16), 44100, 48000), ValueError,
     "1025 channels: the library converts 1 to 1024"),
    (lambda: roduvivir32.resample(np.zeros((10, 0), np.int16), 44100, 48000), ValueError,
     "0 channels"),
    (lambda: roduvivir32.Converter(44100, 48000, 1025), ValueError, "1 to 1024"),
    (lambda: roduvivir32.resample(np.zeros((2, 2, 2), np.int16), 44100, 48000), ValueError,
     "shaped"),
    (lambda: roduvivir32.Converter(44100, 48000, 2).process(z16), ValueError,
     "\\(frames, 2\\)"),
    (lambda: roduvivir32.Converter(44100, 48000, 1).process(np.zeros((5, 2), np.int16)),
     ValueError, "\\(frames,\\) or \\(frames, 1\\)"),
    # Types.
    (lambda: roduvivir32.resample(np.zeros(10, np.int64), 44100, 48000), TypeError,
     "int64.*int16, int32, float32 or float64"),
    (lambda: roduvivir32.resample(np.zeros(10, ">i2"), 44100, 48000), TypeError, "byte order"),
    (lambda: roduvivir32.resample(np.zeros(10, np.int32), 44100, 48000, dtype=np.int16),
     TypeError, "int16 needs int16 input"),
    (lambda: roduvivir32.resample(z16, 44100, 48000, dtype=np.uint8), TypeError, "uint8"),
    (lambda: roduvivir32.Converter(44100, 48000, 1).process(np.zeros(5, np.int32)), TypeError,
     "format 0"),
    (lambda: roduvivir32.Converter(44100, 48000, 1, format=2).process(np.zeros(5, np.float32)),
     TypeError, "format 2"),
    (lambda: roduvivir32.Converter(44100, 48000, 1, format=4), ValueError, "formats are 0 to 3"),
    # NaN: refused with where the first one lies.
    (lambda: roduvivir32.resample(np.array([0.5, np.nan]), 44100, 48000), ValueError,
     r"the input holds NaN at frame 1, channel 0 \(counted from 0\), which has no sample value"),
    (lambda: roduvivir32.resample(np.array([[0.5, 0.0], [0.1, np.nan], [np.nan, 0]], np.float32),
                                  44100, 48000), ValueError, "holds NaN at frame 1, channel 1 "),
    (lambda: roduvivir32.Converter(44100, 48000, 2, format=3).process(
        np.array([[0.5, 0.0], [np.nan, 0.1]])), ValueError, "the block holds NaN at frame 1, channel 0 "),
    # Rates, channels and formats are whole numbers of any numeric type.
    (lambda: roduvivir32.resample(z16, 44100.5, 48000), ValueError,
     "in_rate must be a whole number, not 44100.5"),
    (lambda: roduvivir32.resample(z16, 44100, float("inf")), ValueError,
     "out_rate must be a whole number, not inf"),
    (lambda: roduvivir32.resample(z16, "44100", 48000), TypeError,
     "in_rate must be a whole number, not str"),
    (lambda: roduvivir32.resample(z16, 44100, np.array([48000])), TypeError,
     "out_rate must be a whole number, not numpy.ndarray"),
    (lambda: roduvivir32.resample(z16, 44100, 2 ** 80), ValueError, "below 2\\^32, not 1208925"),
    (lambda: roduvivir32.Converter(44100, 48000, 1.5), ValueError, "channels must be a whole"),
    (lambda: roduvivir32.Converter(44100, 48000, 1, format=None), TypeError,
     "format must be a whole number, not NoneType"),
    (lambda: roduvivir32.Converter(44100, 48000, 1).set_input_rate(47999.9), ValueError,
     "must be a whole number, not 47999.9"),
    # Array-likes are converted as numpy.asarray converts them.
    (lambda: roduvivir32.resample([1, 2, 3], 44100, 48000), TypeError, "x has dtype int64"),
    (lambda: roduvivir32.resample([[0.1], [0.2, 0.3]], 44100, 48000), ValueError,
     "inhomogeneous"),
    (lambda: roduvivir32.Converter(44100, 48000, 1).process([1, 2]), TypeError,
     "the block has dtype int64"),
    # The nominal timeline's bound.
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=0), ValueError,
     "positive number of milliseconds, not 0"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=-2.5), ValueError,
     "positive number of milliseconds, not -2.5"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline="soon"), TypeError,
     "True, False or a bound in milliseconds, not str"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=0.001), ValueError,
     "too tight at 48000 Hz to 44056 Hz"),
    # A bound whose first trim lies beyond the input frames the plan counts.
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=5e13), ValueError,
     "more than the timeline can represent at 48000 Hz to 44056 Hz: give at most "),
])
def test_refusals(call, error, reason):
    with pytest.raises(error, match=reason):
        call()


def test_refused_retune_leaves_the_stream_running():
    conv = roduvivir32.Converter(48000, 16000, 1)
    a = conv.process(np.ones(4800, np.int16))
    with pytest.raises(ValueError, match="beyond the library's reach"):
        conv.set_input_rate(16000 * 40)
    assert conv.in_rate == 48000
    fresh = roduvivir32.Converter(48000, 16000, 1)
    fresh.process(np.ones(4800, np.int16))
    np.testing.assert_array_equal(conv.process(np.ones(480, np.int16)),
                                  fresh.process(np.ones(480, np.int16)))
    assert len(a) > 0


def test_refusals_are_one_line_without_the_data():
    # Neither pybind11's "incompatible function arguments" with the
    # arguments echoed, nor the array in any other form.
    data = [12345] * 100000
    calls = [
        lambda: roduvivir32.resample(data, 44100, 48000),
        lambda: roduvivir32.resample(np.array(data, np.int16), 44100.5, 48000),
        lambda: roduvivir32.resample(np.array(data, np.int16), np.array(data), 48000),
        lambda: roduvivir32.Converter(44100, 48000, 1).process(data),
        lambda: roduvivir32.Converter(44100, 48000, 1).process(np.array(data, np.int32)),
        lambda: roduvivir32.Converter(data, 48000, 1),
    ]
    for call in calls:
        with pytest.raises((TypeError, ValueError)) as caught:
            call()
        text = str(caught.value)
        assert "\n" not in text and len(text) < 200, text
        assert "12345" not in text and "incompatible" not in text, text


@pytest.mark.parametrize("value, accepted", [
    (-(2 ** 23), True), (2 ** 23 - 1, True), (2 ** 23, False), (-(2 ** 23) - 1, False),
    (2 ** 30, False),  # left-justified half scale, which the library would take as 0
])
def test_24_bit_format_takes_24_bit_values_only(value, accepted):
    block = np.zeros((300, 2), np.int32)
    block[150, 1] = value
    conv = roduvivir32.Converter(44100, 48000, 2, format=roduvivir32.PCM_S24_IN_32)
    if accepted:
        assert conv.process(block).shape[1] == 2
        return
    with pytest.raises(ValueError, match=r"format PCM_S24_IN_32 takes signed 24-bit values "
                       r"\(-8388608 to 8388607\) in int32 words, and sample 301 is "
                       + str(value) + "; .*use PCM_S32"):
        conv.process(block)
    # The refused block changed nothing.
    fresh = roduvivir32.Converter(44100, 48000, 2, format=roduvivir32.PCM_S24_IN_32)
    ok = np.arange(600, dtype=np.int32).reshape(300, 2) * 1000
    np.testing.assert_array_equal(conv.process(ok), fresh.process(ok))


# A view whose contiguous copy cannot be made, under an address-space limit
# so that the allocation fails for certain: MemoryError, never a crash. Run
# in a child interpreter, which a crash cannot take the test run down with.
_NO_ROOM_FOR_THE_COPY = r"""
import resource, sys
import numpy as np
import roduvivir32
limit = 2 << 30
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
huge = np.broadcast_to(np.int16(0), (2 ** 40,))
strided = np.broadcast_to(np.int16(0), (2 ** 31, 2))[:, :1]  # 4 GiB as a copy
calls = {
    "resample": lambda: roduvivir32.resample(huge, 48000, 2000),
    "resample_2d": lambda: roduvivir32.resample(strided, 48000, 2000),
    "process": lambda: roduvivir32.Converter(48000, 2000, 1).process(huge),
}
for name, call in calls.items():
    try:
        call()
    except MemoryError:
        print(name, "MemoryError")
    else:
        print(name, "returned")
"""


def test_a_copy_that_cannot_be_made_raises_memory_error():
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", _NO_ROOM_FOR_THE_COPY], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    assert done.stdout.split("\n")[:3] == [
        "resample MemoryError", "resample_2d MemoryError", "process MemoryError"], done.stdout
