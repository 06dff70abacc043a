from types import TracebackType
from typing import Literal, Optional, Type, Union

import numpy as np
import numpy.typing as npt

__version__: str
PCM_S16: int
PCM_S16_TO_S32: int
PCM_S24_IN_32: int
PCM_S32: int
MAX_CHANNELS: int

_Samples = npt.NDArray[Union[np.int16, np.int32, np.float32, np.float64]]

def resample(
    x: npt.ArrayLike,
    in_rate: int,
    out_rate: int,
    *,
    dtype: Optional[npt.DTypeLike] = None,
) -> _Samples:
    """Convert a whole signal, aligned and complete, as the command-line converter does."""

class Converter:
    """A streaming converter over one library instance."""

    def __init__(self, in_rate: int, out_rate: int, channels: int, *, format: int = ...) -> None: ...
    def process(self, block: npt.ArrayLike) -> _Samples: ...
    def flush(self) -> _Samples: ...
    def set_input_rate(self, hz: int) -> None: ...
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
    def path(self) -> Literal["table", "arbitrary", "interpolation", "bypass"]: ...
    @property
    def tap_count(self) -> int: ...
    @property
    def phase_count(self) -> int: ...
    @property
    def hist_need(self) -> int: ...
