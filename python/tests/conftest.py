# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
import glob
import os
import sys
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).parent))
import c_reference  # noqa: E402

TOP = Path(__file__).resolve().parents[2]

# (in, out, path the library takes for format 0)
PATHS = [
    pytest.param(48000, 48000, "interpolation", id="equal"),
    pytest.param(44100, 48000, "table", id="table_up"),
    pytest.param(8000, 44100, "table", id="table_up_8k"),
    pytest.param(48000, 44100, "table", id="table_down"),
    pytest.param(48000, 16000, "table", id="table_down_3"),
    pytest.param(44100, 47952, "arbitrary", id="arb_up"),
    pytest.param(48000, 44056, "arbitrary", id="arb_down"),
    pytest.param(48000, 25000, "arbitrary", id="arb_down_far"),
]


def _find(env, pattern):
    path = os.environ.get(env)
    if path:
        return path
    found = sorted(glob.glob(str(TOP / pattern)))
    return found[0] if found else None


@pytest.fixture(scope="session")
def lib():
    import ctypes

    path = _find("RODUVIVIR32_LIBRARY", "build*/**/libroduvivir32.so")
    if path is None:
        pytest.skip("no libroduvivir32.so: build the library or set RODUVIVIR32_LIBRARY")
    return c_reference.bind(ctypes.CDLL(path))


@pytest.fixture(scope="session")
def cli():
    path = _find("RODUVIVIR32_CONVERT", "build*/**/tools/roduvivir32-convert")
    if path is None:
        pytest.skip("no roduvivir32-convert: build it or set RODUVIVIR32_CONVERT")
    return path


def signal(frames, channels, dtype, seed=1):
    """Noise at full scale (so that the output clamps now and then) over a
    sweep, per channel a different seed."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames)[:, None] / 8000.0
    sweep = np.sin(2 * np.pi * (200 + 1500 * t) * t * (1 + np.arange(channels)))
    x = 0.6 * sweep + 0.45 * rng.uniform(-1, 1, (frames, channels))
    if np.dtype(dtype).kind == "f":
        return x.astype(dtype)
    info = np.iinfo(dtype)
    return np.clip(np.round(x * 2.0 ** (info.bits - 1)), info.min, info.max).astype(dtype)
