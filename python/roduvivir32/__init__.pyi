# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
from types import TracebackType
from typing import Literal, Optional, SupportsFloat, SupportsIndex, Type, Union

import numpy as np
import numpy.typing as npt

__version__: str
PCM_S16: int
PCM_S16_TO_S32: int
PCM_S24_IN_32: int
PCM_S32: int
MAX_CHANNELS: int

_Samples = npt.NDArray[Union[np.int16, np.int32, np.float32, np.float64]]
# A whole number of any numeric type: 48000, 48000.0, numpy.int64(48000).
_Whole = Union[SupportsIndex, SupportsFloat]

def resample(
    x: npt.ArrayLike,
    in_rate: _Whole,
    out_rate: _Whole,
    *,
    dtype: Optional[npt.DTypeLike] = None,
    nominal_timeline: Union[bool, float] = False,
) -> _Samples:
    """Convert a whole signal, aligned and complete, as the command-line converter does."""

class Converter:
    """A streaming converter over one library instance."""

    def __init__(
        self, in_rate: _Whole, out_rate: _Whole, channels: _Whole, *, format: _Whole = ...
    ) -> None: ...
    def process(self, block: npt.ArrayLike) -> _Samples: ...
    def flush(self) -> _Samples: ...
    def set_input_rate(self, hz: _Whole) -> None: ...
    def reset(self) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Converter": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def in_rate(self) -> int: ...
    @property
    def out_rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def format(self) -> int: ...
    @property
    def latency(self) -> int: ...
    @property
    def ratio(self) -> float: ...
    @property
    def ratio_offset_ppm(self) -> float: ...
    @property
    def path(self) -> Literal["table", "arbitrary", "interpolation", "bypass"]: ...
    @property
    def tap_count(self) -> int: ...
    @property
    def phase_count(self) -> int: ...
    @property
    def hist_need(self) -> int: ...
