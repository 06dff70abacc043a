// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// resample() gives exactly the bytes the native roduvivir32-convert writes by
// default (aligned and complete) for the same samples.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  asFloat32, asInt16, asInt32, bytesOf, convertOutput, needsConvert, roduvivir32, signal,
} from './support.mjs';

const { resample } = roduvivir32;

// One pair per path: table up and down, the 441:440 table pair, arbitrary
// ratios up and down, and equal rates (linear interpolator in 16 bits,
// bypass copy in 32).
const pairs = [[44100, 48000], [48000, 16000], [44100, 44000], [44100, 47952], [48000, 44056],
  [48000, 48000]];

// Input type, the result type asked for, the converter's output width, and
// how the converter's raw output reads as the result type.
const types = [
  { name: 'Int16Array', make: asInt16, type: undefined, bits: 16, read: (b) => new Int16Array(b.buffer, b.byteOffset, b.length / 2) },
  { name: 'Int16Array to Int32Array', make: asInt16, type: Int32Array, bits: 32, read: (b) => new Int32Array(b.buffer, b.byteOffset, b.length / 4) },
  { name: 'Int32Array', make: asInt32, type: undefined, bits: 32, read: (b) => new Int32Array(b.buffer, b.byteOffset, b.length / 4) },
  // Float input stays float in the converter: its raw output is float32.
  { name: 'Float32Array', make: asFloat32, type: undefined, bits: 32, read: (b) => new Float32Array(b.buffer, b.byteOffset, b.length / 4) },
];

for (const [inRate, outRate] of pairs) {
  for (const channels of [1, 2, 6]) {
    test(`resample ${inRate} -> ${outRate} Hz, ${channels} channels, equals roduvivir32-convert`,
      { skip: needsConvert }, () => {
        // A length that is no multiple of any block, so that the tail is cut
        // mid-block.
        const x = signal(3001, channels, inRate + channels);
        for (const { name, make, type, bits, read } of types) {
          const samples = make(x);
          const got = resample(samples, inRate, outRate, { channels, type });
          const want = read(convertOutput(samples, inRate, outRate, channels, bits));
          assert.equal(got.constructor, type ?? samples.constructor, name);
          assert.equal(got.length, Math.round(3001 * outRate / inRate) * channels, `${name}: length`);
          assert.deepEqual(bytesOf(got), bytesOf(want), `${name}: bytes`);
        }
      });
  }
}

// More than 8 channels run in groups of 8 through the wrapper, as in the
// native converter.
for (const channels of [12, 16]) {
  test(`resample 44100 -> 48000 Hz, ${channels} channels, equals roduvivir32-convert`,
    { skip: needsConvert }, () => {
      const samples = asInt16(signal(3001, channels, channels));
      const got = resample(samples, 44100, 48000, { channels });
      const want = convertOutput(samples, 44100, 48000, channels, 16);
      assert.deepEqual(bytesOf(got), bytesOf(new Int16Array(want.buffer, want.byteOffset, want.length / 2)));
    });
}

// Pairs beyond one instance's reach go through two, as in the converter.
for (const [inRate, outRate] of [[192000, 11025], [352800, 11025]]) {
  test(`resample ${inRate} -> ${outRate} Hz in two stages equals roduvivir32-convert`,
    { skip: needsConvert }, () => {
      for (const { name, make, type, bits, read } of types) {
        const samples = make(signal(inRate / 10, 2, 5));
        const got = resample(samples, inRate, outRate, { channels: 2, type });
        const want = read(convertOutput(samples, inRate, outRate, 2, bits));
        assert.deepEqual(bytesOf(got), bytesOf(want), name);
      }
    });
}

test('resample of an empty signal is empty, and leaves the input as it was', () => {
  assert.equal(resample(new Int16Array(0), 44100, 48000).length, 0);
  const x = asInt16(signal(500, 2));
  const before = x.slice();
  resample(x, 44100, 48000, { channels: 2 });
  assert.deepEqual(x, before);
});
