#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Writes the hand-made seeds of tests/fuzz/corpus/ in the input layout that
fuzz_converter.cpp documents. Each seed exercises one kind of schedule; the
fuzzer's own finds are added next to them under descriptive names.

    python3 tests/fuzz/make_seeds.py tests/fuzz/corpus
"""
import os
import struct
import sys

RATES = [0, 1, 50, 4000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
         48000, 64000, 88200, 96000, 192000, 384000, 2400000]


def rate(hz, delta=0):
    """A rate from the table, optionally nudged by -128..127 Hz."""
    i = RATES.index(hz)
    if delta == 0:
        return bytes([i])
    b = next(b for b in range(0xD0, 0xF0) if b % len(RATES) == i)
    return bytes([b, delta & 0xFF])


def raw_rate(hz):
    return bytes([0xF0]) + struct.pack('<I', hz)


def single_param(in_hz, in_ch, out_hz, out_ch, fmt):
    def ch(c):
        return bytes([c - 1]) if c in (1, 2) else bytes([0xE0 | (1 if c == 3 else 0)])
    return rate(in_hz) + ch(in_ch) + rate(out_hz) + ch(out_ch) + bytes([fmt])


def multi_param(in_hz, m, out_hz, fmt, out_zero=False):
    mb = bytes([m - 1]) if 1 <= m <= 8 else bytes([0xE0 | (1 if m == 9 else 0)])
    ob = bytes([0xE0]) if out_zero else bytes([0])
    return (rate(in_hz) if isinstance(in_hz, int) else in_hz) + mb + \
        (rate(out_hz) if isinstance(out_hz, int) else out_hz) + ob + bytes([fmt])


def count(n):
    assert 0 <= n < 16384
    return bytes([n]) if n < 64 else bytes([0x80 | (n >> 8), n & 0xFF])


def process(offered, room, content='random', seed=1):
    kinds = {'zero': 0, 'max': 1, 'min': 2, 'alternate': 3, 'random': 4}
    body = count(offered) + count(room) + bytes([kinds[content]])
    if content == 'random':
        body += struct.pack('<I', seed)
    return bytes([0]) + body


def set_rate(hz, delta=0):
    return bytes([4]) + rate(hz, delta)


def set_raw_rate(hz):
    return bytes([4]) + raw_rate(hz)


RESET = bytes([5])


def reopen(param):
    return bytes([6]) + param


def hostile(variant, sizes=False):
    return bytes([7 | ((variant | (0x10 if sizes else 0)) << 3)]) + bytes([3])


def stream(blocks, offered=4000, room=6000, content='random'):
    return b''.join(process(offered, room, content, seed=i + 1) for i in range(blocks))


SEEDS = {
    'single-s16-mono-44100-48000-table': single_param(44100, 1, 48000, 1, 0) + stream(4),
    'single-s16-stereo-48000-44100-table': single_param(48000, 2, 44100, 2, 0) + stream(4),
    'single-s16-stereo-to-mono-96000-8000': single_param(96000, 2, 8000, 1, 0) + stream(5, 8000, 2000),
    'single-s16-mono-to-stereo-equal-rates': single_param(48000, 1, 48000, 2, 0) + stream(3),
    'single-s16-to-s32-stereo-44100-48000': single_param(44100, 2, 48000, 2, 1) + stream(3),
    'single-s24-equal-rates-copy': single_param(48000, 2, 48000, 2, 2) + stream(3, 8000, 8000),
    'single-s32-arbitrary-ratio': single_param(44100, 1, 48000, 1, 3)[:0] + rate(44100) + bytes([0]) +
        rate(48000, -1) + bytes([0, 3]) + stream(4),
    'single-s16-50-to-1-down-no-output': single_param(2400000, 2, 48000, 2, 0) + stream(4, 8000, 800),
    'single-zero-rates': single_param(0, 1, 0, 1, 0) + stream(2) + set_rate(0) + set_rate(48000) + stream(1),
    'single-glide-table-to-equal-to-arbitrary': single_param(44100, 2, 48000, 2, 0) + stream(2) +
        set_rate(48000) + stream(2) + set_rate(22050, 7) + stream(2) + RESET + stream(2),
    'single-s32-glide-both-directions': single_param(48000, 1, 48000, 1, 3) + stream(1) +
        set_rate(96000) + process(200, 100) + set_rate(24000) + stream(3, 2000, 1000),
    'single-set-rate-out-of-range': single_param(48000, 1, 48000, 1, 0) + stream(1) +
        set_raw_rate(2400049) + set_raw_rate(2400050) + set_rate(50) + set_raw_rate(959) + stream(1),
    'single-refused-open-three-channels': single_param(44100, 3, 48000, 1, 0) + stream(2),
    'single-refused-open-format-4': single_param(44100, 1, 48000, 1, 4) + stream(2),
    'single-refused-open-rates-51-apart': single_param(1, 1, 64000, 1, 0) + stream(2),
    'single-reopen-growing-and-refused': single_param(16000, 1, 48000, 1, 0) + stream(2) +
        reopen(single_param(44100, 2, 48000, 2, 3)) + stream(2) +
        reopen(single_param(44100, 0, 48000, 2, 3)) + stream(1) +
        reopen(single_param(8000, 1, 11025, 2, 1)) + stream(2),
    'single-partial-frames-and-tiny-counts': single_param(44100, 2, 48000, 2, 3) +
        b''.join(process(n, m, 'random', n) for n, m in [(7, 9), (0, 64), (63, 0), (1, 1), (33, 5), (40, 63)]),
    'single-first-output-smaller-than-leading-zeros': single_param(192000, 2, 48000, 2, 0) +
        process(4000, 4) + process(4000, 12) + stream(2),
    'single-full-scale-clamping': single_param(8000, 2, 48000, 2, 3) + process(4000, 16000, 'max') +
        process(4000, 16000, 'min') + process(4000, 16000, 'alternate'),
    'single-s16-full-scale-alternating-down': single_param(48000, 2, 44100, 1, 0) +
        process(4000, 4000, 'alternate') + process(4000, 4000, 'max'),
    'single-reset-mid-stream': single_param(32000, 1, 44100, 1, 1) + stream(2) + RESET + stream(1) + RESET + RESET + stream(1),
    'single-hostile-calls': single_param(44100, 1, 48000, 1, 0) + stream(1) +
        b''.join(hostile(v, v % 2 == 0) for v in range(12)) + stream(1),
    'single-large-blocks': single_param(11025, 2, 192000, 2, 0) + process(16000, 16383) + process(16383, 16383),
    'multi-1-channel-s16': bytes([1]) + multi_param(44100, 1, 48000, 0) + stream(3),
    'multi-2-channels-s32': bytes([1]) + multi_param(48000, 2, 44100, 3) + stream(3),
    'multi-3-channels-s24': bytes([1]) + multi_param(48000, 3, 48000, 2) + stream(3),
    'multi-5-channels-s16-arbitrary': bytes([1]) + multi_param(22050, 5, 48000, 0)[:0] + rate(22050) +
        bytes([4]) + rate(48000, 3) + bytes([0, 0]) + stream(3),
    'multi-8-channels-s16-to-s32': bytes([1]) + multi_param(44100, 8, 96000, 1) + stream(3, 8000, 16000),
    'multi-refused-nine-channels': bytes([1]) + multi_param(44100, 9, 48000, 0) + stream(2),
    'multi-refused-out-channel-zero': bytes([1]) + multi_param(44100, 4, 48000, 0, out_zero=True) + stream(2),
    'multi-50-to-1-down-no-output': bytes([1]) + multi_param(2400000, 4, 48000, 3) + stream(3, 8000, 2000),
    'multi-reset-rate-refused-and-reopen': bytes([1]) + multi_param(16000, 6, 48000, 0) + stream(1) +
        RESET + set_rate(44100) + reopen(multi_param(48000, 7, 44100, 3)) + stream(2) +
        reopen(multi_param(48000, 0, 44100, 3)) + stream(1),
    'multi-partial-frames': bytes([1]) + multi_param(44100, 3, 48000, 3) +
        b''.join(process(n, m, 'random', n) for n, m in [(13, 50), (0, 60), (63, 1), (100, 11)]),
    'multi-hostile-calls': bytes([1]) + multi_param(44100, 2, 48000, 0) + stream(1) +
        b''.join(hostile(v, v % 2 == 1) for v in range(12)) + stream(1),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        # Byte 0 chooses the kind: even for single instances, odd for the wrapper.
        if name.startswith('single-'):
            data = bytes([0]) + data
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    print(f'{len(SEEDS)} seeds written to {out}')


if __name__ == '__main__':
    main()
