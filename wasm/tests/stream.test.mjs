// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The streaming Converter: random blocks plus flush(), less `latency`
// frames, give resample()'s result (or the converter's, for 24-bit input);
// rate changes and resets give the library's own bytes, as the native
// reference program drives it through the C interface.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  asFloat32, asInt16, asInt24, asInt32, bytesOf, concat, convertOutput, needsConvert,
  needsReference, random, referenceOutput, roduvivir32, signal,
} from './support.mjs';

const { Converter, resample, PCM_S16, PCM_S16_TO_S32, PCM_S24_IN_32, PCM_S32 } = roduvivir32;

// Feeds samples in blocks of random sizes (empty ones too) and returns all
// the converter gave, flush() included.
function streamed(converter, samples, channels, seed) {
  const next = random(seed);
  const parts = [];
  for (let at = 0; at < samples.length;) {
    const frames = Math.floor(next() * next() * 3000);
    const end = Math.min(samples.length, at + frames * channels);
    parts.push(converter.process(samples.subarray(at, end)));
    at = end;
  }
  parts.push(converter.flush());
  return concat(parts[0].constructor, parts);
}

// The last two are beyond one instance's reach: two stages.
const pairs = [[44100, 48000], [48000, 44100], [16000, 48000], [44100, 47952], [48000, 44056],
  [48000, 48000], [192000, 11025], [352800, 11025]];

// format, the block type, and what the aligned stream must equal.
const formats = [
  { format: PCM_S16, make: asInt16, want: (x, i, o, c) => resample(x, i, o, { channels: c }) },
  { format: PCM_S16_TO_S32, make: asInt16, want: (x, i, o, c) => resample(x, i, o, { channels: c, type: Int32Array }) },
  { format: PCM_S32, make: asInt32, want: (x, i, o, c) => resample(x, i, o, { channels: c }) },
  { format: PCM_S32, make: asFloat32, want: (x, i, o, c) => resample(x, i, o, { channels: c }) },
];

for (const [inRate, outRate] of pairs) {
  for (const channels of [1, 2, 6]) {
    test(`random blocks and flush() of ${inRate} -> ${outRate} Hz, ${channels}-channel, less latency, are resample()`, () => {
      const x = signal(9000, channels, inRate ^ channels);
      for (const { format, make, want } of formats) {
        const samples = make(x);
        const converter = new Converter(inRate, outRate, { channels, format });
        const expected = want(samples, inRate, outRate, channels);
        // Twice: flush() starts the stream afresh.
        for (const seed of [1, 2]) {
          const all = streamed(converter, samples, channels, seed + format);
          const what = `format ${format}, ${samples.constructor.name}, run ${seed}`;
          assert.equal(all.constructor, expected.constructor, what);
          assert.deepEqual(bytesOf(all.subarray(converter.latency * channels)), bytesOf(expected), what);
        }
        converter.free();
      }
    });
  }
}

test('24-bit values in 32-bit words stream to what roduvivir32-convert writes for s24le input',
  { skip: needsConvert }, () => {
    for (const [inRate, outRate, channels] of [[44100, 48000, 2], [48000, 44056, 1], [32000, 32000, 3]]) {
      const samples = asInt24(signal(5000, channels, 7));
      const converter = new Converter(inRate, outRate, { channels, format: PCM_S24_IN_32 });
      const all = streamed(converter, samples, channels, 3);
      const want = convertOutput(samples, inRate, outRate, channels, 32, { as24: true });
      assert.deepEqual(bytesOf(all.subarray(converter.latency * channels)), want, `${inRate} -> ${outRate}`);
    }
  });

test('latency and path describe the conversion', () => {
  // Table path: the leading zero frames alone; the arbitrary path and the
  // 16-bit interpolator are a further round(out / in) frames early.
  const cases = [
    [44100, 48000, PCM_S16, 'table', 18], [44100, 47952, PCM_S16, 'arbitrary', 37 + 1],
    [48000, 48000, PCM_S16, 'interpolation', 1 + 1], [48000, 48000, PCM_S32, 'bypass', 1],
  ];
  for (const [inRate, outRate, format, path, latency] of cases) {
    const c = new Converter(inRate, outRate, { format });
    assert.equal(c.path, path);
    assert.equal(c.latency, latency, `${inRate} -> ${outRate}, format ${format}`);
    c.free();
  }
  const table = new Converter(44100, 48000, { channels: 2 });
  assert.deepEqual([table.tapCount, table.phaseCount, table.histNeed], [17, 1280, 18]);
  assert.deepEqual([table.inRate, table.outRate, table.channels, table.format], [44100, 48000, 2, 0]);
  table.setInputRate(44000);
  assert.equal(table.inRate, 44000);
  table.free();
});

// Steps of a stream: pN converts the next N frames, rHZ glides to a new
// input rate, z resets.
const schedules = [
  ['p700', 'r46000', 'p2500', 'p300', 'r44100', 'p2000'],
  ['p1500', 'z', 'p1200', 'r32000', 'p900', 'z', 'p1400', 'r47000', 'p5'],
  ['p3', 'r48000', 'p1024', 'p1', 'r40000', 'r45000', 'p4000'],
];

for (const [inRate, outRate] of [[44100, 48000], [44100, 47952], [48000, 48000]]) {
  for (const channels of [1, 2]) {
    test(`rate changes and resets of ${inRate} -> ${outRate} Hz, ${channels}-channel, give the library's bytes`,
      { skip: needsReference }, () => {
        for (const [format, make] of [[PCM_S16, asInt16], [PCM_S16_TO_S32, asInt16], [PCM_S24_IN_32, asInt24], [PCM_S32, asInt32]]) {
          for (const steps of schedules) {
            const frames = steps.filter((s) => s[0] === 'p').reduce((n, s) => n + Number(s.slice(1)), 0);
            const samples = make(signal(frames, channels, frames));
            const converter = new Converter(inRate, outRate, { channels, format });
            const parts = [];
            let at = 0;
            for (const step of steps) {
              if (step === 'z') converter.reset();
              else if (step[0] === 'r') converter.setInputRate(Number(step.slice(1)));
              else {
                const end = at + Number(step.slice(1)) * channels;
                parts.push(converter.process(samples.subarray(at, end)));
                at = end;
              }
            }
            converter.free();
            const got = concat(parts[0].constructor, parts);
            const want = referenceOutput(samples, format, channels, inRate, outRate, steps);
            assert.deepEqual(bytesOf(got), want, `format ${format}, ${steps.join(' ')}`);
          }
        }
      });
  }
}

test('a glide mid-stream: the flushed stream has the length the glide gives, and the same start as without it', () => {
  const samples = asInt16(signal(20000, 1, 5));
  const steady = new Converter(44100, 48000);
  const glided = new Converter(44100, 48000);
  const a = [steady.process(samples.subarray(0, 8000)), steady.process(samples.subarray(8000)), steady.flush()];
  const b = [glided.process(samples.subarray(0, 8000))];
  glided.setInputRate(40000);
  b.push(glided.process(samples.subarray(8000)), glided.flush());
  assert.deepEqual(b[0], a[0]);
  // 12000 frames at 40000 Hz make 14400 output frames instead of 13061;
  // the glide itself moves the length by a fraction of its 960 frames.
  const extra = concat(Int16Array, b).length - concat(Int16Array, a).length;
  assert.ok(Math.abs(extra - (14400 - 13061)) < 960, `${extra} more output frames`);
});

test('Symbol.dispose frees the converter', () => {
  const c = new Converter(44100, 48000);
  c[Symbol.dispose]();
  assert.equal(c.freed, true);
  c.free(); // a second free does nothing
  assert.throws(() => c.process(new Int16Array(4)), TypeError);
});
