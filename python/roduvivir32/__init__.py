# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Bit-exact fixed-point sample-rate conversion of NumPy arrays.

resample() converts a whole signal, aligned and complete, exactly as the
command-line converter does; Converter converts a stream block by block.
Both give the samples the library gives on a device, bit for bit.
"""

from . import _roduvivir32
from ._roduvivir32 import (
    MAX_CHANNELS,
    PCM_S16,
    PCM_S16_TO_S32,
    PCM_S24_IN_32,
    PCM_S32,
    Converter,
    __version__,
)


def resample(x, in_rate, out_rate, *, dtype=None, nominal_timeline=False):
    return _roduvivir32.resample(x, in_rate, out_rate, dtype=dtype,
                                 nominal_timeline=nominal_timeline)


resample.__doc__ = _roduvivir32.resample.__doc__
Converter.__module__ = __name__

__all__ = [
    "Converter",
    "MAX_CHANNELS",
    "PCM_S16",
    "PCM_S16_TO_S32",
    "PCM_S24_IN_32",
    "PCM_S32",
    "resample",
]
