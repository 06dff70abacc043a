# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""An independent driver of the C library through ctypes: the calls a plain C
caller makes, and the aligned output worked out from the library's documented
timing (leading zero frames, the filter's delay, round(frames * ratio) with
the ratio the library's step gives)."""

import ctypes

import numpy as np

u32 = ctypes.c_uint32
PATH_DELAYED = ("arbitrary", "interpolation")  # first frame one input frame early


class Param(ctypes.Structure):
    _fields_ = [(name, u32) for name in
                ("in_sampling_rate", "in_channel", "out_sampling_rate", "out_channel", "pcm_format")]


class Instance(ctypes.Structure):
    _fields_ = [
        ("in_rate", u32), ("out_rate", u32), ("in_channels", u32), ("out_channels", u32),
        ("pcm_format", u32), ("history", ctypes.c_void_p), ("hist_fill", u32),
        ("hist_base", u32), ("hist_need", u32), ("gain", ctypes.c_int32),
        ("coef", ctypes.c_void_p), ("phase_count", u32), ("tap_count", u32),
        ("phase_step", ctypes.c_int32), ("int_step", u32), ("phase", ctypes.c_int32),
        ("work", ctypes.c_void_p), ("arb_active", u32), ("coef_delta", ctypes.c_void_p),
        ("cur_ratio", u32), ("frac_pos", u32), ("target_ratio", u32),
        ("ratio_step", ctypes.c_int32), ("gliding", u32), ("same_rate", u32),
        ("glide_left", u32), ("first_block", u32),
    ]


class MultiInstance(ctypes.Structure):
    _fields_ = [("in_channels", u32), ("out_channels", u32), ("pcm_format", u32),
                ("handles", ctypes.c_void_p * 4)]


def bind(lib):
    p = ctypes.c_void_p
    for name in ("Zelvor_GetBufferSize", "Zelvor_MultiChannel_GetBufferSize"):
        getattr(lib, name).argtypes = [ctypes.POINTER(u32), ctypes.POINTER(u32), ctypes.POINTER(Param)]
    for name in ("Zelvor_Open", "Zelvor_MultiChannel_Open"):
        getattr(lib, name).argtypes = [ctypes.POINTER(p), p, ctypes.POINTER(Param)]
    for name in ("Zelvor_Process", "Zelvor_MultiChannel_Process"):
        getattr(lib, name).argtypes = [p, p, p, ctypes.POINTER(u32), p, ctypes.POINTER(u32)]
    lib.Zelvor_SetSamplingRate.argtypes = [p, u32]
    lib.Zelvor_Reset.argtypes = [p]
    return lib


def input_dtype(pcm_format):
    return np.int16 if pcm_format <= 1 else np.int32


def output_dtype(pcm_format):
    return np.int16 if pcm_format == 0 else np.int32


class CConverter:
    """One instance for one or two channels, the wrapper for three to eight."""

    def __init__(self, lib, in_rate, out_rate, channels, pcm_format):
        self.lib, self.out_rate, self.channels, self.format = lib, out_rate, channels, pcm_format
        self.in_rate = self.slowest = in_rate
        self.multi = channels > 2
        param = Param(in_rate, channels, out_rate, channels, pcm_format)
        size, scratch = u32(), u32()
        prefix = "Zelvor_MultiChannel_" if self.multi else "Zelvor_"
        assert getattr(lib, prefix + "GetBufferSize")(size, scratch, param) == 0
        self.work = (ctypes.c_uint64 * (size.value // 8 + 1))()
        self.scratch = (ctypes.c_uint64 * (scratch.value // 8 + 1))()
        self.handle = ctypes.c_void_p()
        assert getattr(lib, prefix + "Open")(ctypes.byref(self.handle), self.work, param) == 0
        self._process = getattr(lib, prefix + "Process")

    def instances(self):
        if not self.multi:
            return [self.handle.value]
        record = MultiInstance.from_address(self.handle.value)
        return [record.handles[i] for i in range((self.channels + 1) // 2)]

    def record(self):
        return Instance.from_address(self.instances()[0])

    def path(self):
        r = self.record()
        if r.same_rate:
            return "interpolation" if r.pcm_format == 0 else "bypass"
        return "arbitrary" if r.arb_active else "table"

    def set_input_rate(self, rate):
        for handle in self.instances():
            assert self.lib.Zelvor_SetSamplingRate(handle, rate) == 0
        self.in_rate, self.slowest = rate, min(self.slowest, rate)

    def reset(self):
        for handle in self.instances():
            assert self.lib.Zelvor_Reset(handle) == 0

    def process(self, samples):
        """Feeds interleaved frames (shape (frames, channels)) until all are
        consumed and returns every output frame."""
        samples = np.ascontiguousarray(samples, dtype=input_dtype(self.format))
        frame_in = samples.itemsize * self.channels
        out_item = np.dtype(output_dtype(self.format)).itemsize
        total = samples.nbytes
        base = samples.ctypes.data
        done, pieces = 0, []
        while done < total:
            frames_left = (total - done) // frame_in
            room = frames_left * self.out_rate // self.slowest + 4096
            out = np.zeros((room, self.channels), output_dtype(self.format))
            in_bytes, out_bytes = u32(total - done), u32(out.nbytes)
            used = self._process(self.handle, self.scratch, base + done, in_bytes,
                                 out.ctypes.data, out_bytes)
            assert used >= 0
            assert used > 0 or out_bytes.value > 0, "the library stalled"
            done += used
            pieces.append(out[: out_bytes.value // (out_item * self.channels)])
        if not pieces:
            return np.zeros((0, self.channels), output_dtype(self.format))
        return np.concatenate(pieces)


def rounded_ratio(n, num, den):
    """round(n * num / den), halves up, in integers."""
    return (2 * n * num + den) // (2 * den)


def arbitrary_step(in_rate, out_rate):
    """The arbitrary-ratio path's input step per output frame, in 1/32768 of
    a frame: in / out rounded half up."""
    return (in_rate * 65536 + out_rate) // (2 * out_rate)


def step(path, in_rate, out_rate):
    """(input frames, output frames) the library's read position moves by
    together: exactly in / out on the table path and at equal rates."""
    if path == "arbitrary":
        return arbitrary_step(in_rate, out_rate), 32768
    return in_rate, out_rate


def aligned_frames(n, in_rate, out_rate, path):
    """The aligned length of n input frames: round(n * ratio)."""
    inputs, outputs = step(path, in_rate, out_rate)
    return rounded_ratio(n, outputs, inputs)


def lead_frames(conv):
    """Output frames ahead of input time 0: hist_need zero frames, plus one
    input frame's worth on the paths whose first frame lies one input frame
    early."""
    lead = conv.record().hist_need
    if conv.path() in PATH_DELAYED:
        lead += aligned_frames(1, conv.in_rate, conv.out_rate, conv.path())
    return lead


def aligned(lib, samples, in_rate, out_rate, pcm_format):
    """The aligned, complete conversion of samples (frames, channels)."""
    conv = CConverter(lib, in_rate, out_rate, samples.shape[1], pcm_format)
    lead = lead_frames(conv)
    want = lead + aligned_frames(len(samples), in_rate, out_rate, conv.path())
    out = [conv.process(samples)]
    have = len(out[0])
    silence = np.zeros((1024, samples.shape[1]), input_dtype(pcm_format))
    while have < want:
        out.append(conv.process(silence))
        have += len(out[-1])
    return np.concatenate(out)[lead:want]
