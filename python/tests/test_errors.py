"""Refusals: Python exceptions that carry the library's reasons."""

import numpy as np
import pytest

import roduvivir32

z16 = np.zeros(100, np.int16)


@pytest.mark.parametrize("call, error, reason", [
    # Rates out of reach, with the limits named.
    (lambda: roduvivir32.resample(z16, 1000, 50001), ValueError, "at most 50 times apart"),
    (lambda: roduvivir32.resample(z16, 48000, 1500), ValueError, "30:1"),
    (lambda: roduvivir32.resample(z16, 48000, 3250), ValueError, "14.57:1"),
    (lambda: roduvivir32.Converter(48000, 1000, 1), ValueError, "beyond the library's reach"),
    (lambda: roduvivir32.resample(z16, 0, 48000), ValueError, "positive"),
    (lambda: roduvivir32.resample(z16, 44100, -1), ValueError, "positive"),
    (lambda: roduvivir32.Converter(44100, 2**32, 1), ValueError, "2\\^32"),
    # Channels and shapes.
    (lambda: roduvivir32.resample(np.zeros((10, 9), np.int16), 44100, 48000), ValueError,
     "9 channels: the library converts 1 to 8"),
    (lambda: roduvivir32.resample(np.zeros((10, 0), np.int16), 44100, 48000), ValueError,
     "0 channels"),
    (lambda: roduvivir32.Converter(44100, 48000, 9), ValueError, "1 to 8"),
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
    (lambda: roduvivir32.resample(np.array([0.5, np.nan]), 44100, 48000), ValueError, "NaN"),
    # The nominal timeline's bound.
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=0), ValueError,
     "positive number of milliseconds, not 0"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=-2.5), ValueError,
     "positive number of milliseconds, not -2.5"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline="soon"), TypeError,
     "True, False or a bound in milliseconds, not str"),
    (lambda: roduvivir32.resample(z16, 48000, 44056, nominal_timeline=0.001), ValueError,
     "too tight at 48000 Hz to 44056 Hz"),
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
