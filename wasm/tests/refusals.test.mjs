// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Refusals: RangeError for values out of the library's reach, with its
// reasons; TypeError for the wrong kind of argument; nothing changed.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { asInt16, bytesOf, concat, roduvivir32, signal } from './support.mjs';

const { Converter, resample, PCM_S16, PCM_S32, PCM_S24_IN_32 } = roduvivir32;
const x16 = new Int16Array(64);

test('resample() refuses what the library cannot convert, saying why', () => {
  const cases = [
    [() => resample([1, 2], 44100, 48000), TypeError, /samples is an Array; use an Int16Array, Int32Array or Float32Array/],
    [() => resample(new Float64Array(4), 44100, 48000), TypeError, /samples is a Float64Array/],
    [() => resample(x16, '44100', 48000), TypeError, /inRate must be a number, not string 44100/],
    [() => resample(x16, 0, 48000), RangeError, /inRate must be a positive number of Hz below 2\^32, not 0/],
    [() => resample(x16, 44100, 2 ** 32), RangeError, /outRate must be a positive number of Hz below 2\^32/],
    [() => resample(x16, 44100.5, 48000), RangeError, /inRate must be a whole number, not 44100.5/],
    // resample() reaches pairs beyond one instance through two, but not
    // these.
    [() => resample(x16, 1000, 2600000), RangeError, /upsampling 1000 Hz to 2600000 Hz \(1:2600\) is beyond the library's reach: the rates may be at most 50 times apart/],
    [() => resample(x16, 48000, 40), RangeError, /downsampling 48000 Hz to 40 Hz \(1200:1\) is beyond the library's reach: .* 30:1 .* about 14.57:1/],
    [() => resample(x16, 44100, 48000, { channels: 0 }), RangeError, /^0 channels: the library converts 1 to 1024$/],
    [() => resample(x16, 44100, 48000, { channels: 1025 }), RangeError, /^1025 channels: the library converts 1 to 1024$/],
    [() => resample(x16, 44100, 48000, { channels: 2.5 }), RangeError, /channels must be a whole number/],
    [() => resample(x16, 44100, 48000, { channels: 3 }), RangeError, /samples holds 64 samples, not a whole number of 3-channel frames/],
    [() => resample(new Float32Array([0, NaN]), 44100, 48000), RangeError, /^the input holds NaN at frame 1, channel 0 \(counted from 0\), which has no sample value$/],
    [() => resample(new Float32Array([0, 0, 0.5, NaN, NaN, 0]), 44100, 48000, { channels: 2 }), RangeError, /^the input holds NaN at frame 1, channel 1 /],
    [() => resample(new Int32Array(4), 44100, 48000, { type: Int16Array }), TypeError, /Int16Array output needs Int16Array input/],
    [() => resample(x16, 44100, 48000, { type: Float64Array }), TypeError, /type must be Int16Array, Int32Array or Float32Array, not a Float64Array/],
  ];
  for (const [call, kind, message] of cases) assert.throws(call, { name: kind.name, message }, String(call));
  // Each case is caught, so the module keeps working.
  assert.equal(resample(x16, 44100, 48000).length, 70);
});

test('a Converter refuses bad setups, blocks and rates, and changes nothing when it does', () => {
  const setups = [
    [() => new Converter(44100, 48000, { format: 4 }), RangeError, /^format 4: the library's formats are 0 to 3$/],
    [() => new Converter(44100, 48000, { channels: -1 }), RangeError, /^-1 channels/],
    [() => new Converter(44100, 48000, { channels: '2' }), TypeError, /channels must be a number/],
    [() => new Converter(1000, 2600000), RangeError, /at most 50 times apart/],
  ];
  for (const [call, kind, message] of setups) assert.throws(call, { name: kind.name, message }, String(call));

  const samples = asInt16(signal(4000, 2, 9));
  const reference = new Converter(44100, 48000, { channels: 2 });
  const want = concat(Int16Array, [reference.process(samples.subarray(0, 4000)), reference.process(samples.subarray(4000)), reference.flush()]);
  const c = new Converter(44100, 48000, { channels: 2, format: PCM_S16 });
  const got = [c.process(samples.subarray(0, 4000))];
  const refused = [
    [() => c.process(new Int32Array(4)), TypeError, /an Int32Array block does not suit format 0 \(Int16Array in, Int16Array out\)/],
    [() => c.process(new Float32Array(4)), TypeError, /a Float32Array block does not suit format 0/],
    [() => c.process(new Int16Array(3)), RangeError, /the block holds 3 samples, not a whole number of 2-channel frames/],
    [() => c.setInputRate(500), RangeError, /downsampling 500 Hz to 48000 Hz|upsampling 500 Hz to 48000 Hz \(1:96\) is beyond the library's reach/],
    [() => c.setInputRate(0), RangeError, /the input rate must be a positive number of Hz/],
    [() => c.setInputRate(48000 * 20 + 1), RangeError, /downsampling 960001 Hz to 48000 Hz \(20:1\) is beyond the library's reach/],
  ];
  for (const [call, kind, message] of refused) assert.throws(call, { name: kind.name, message }, String(call));
  assert.equal(c.inRate, 44100);
  got.push(c.process(samples.subarray(4000)), c.flush());
  assert.deepEqual(bytesOf(concat(Int16Array, got)), bytesOf(want));
  c.free();
  reference.free();
});

test('the block types each format takes', () => {
  const takes = [[PCM_S16, Int16Array], [PCM_S24_IN_32, Int32Array], [PCM_S32, Int32Array], [PCM_S32, Float32Array]];
  for (const [format, Type] of takes) {
    const c = new Converter(48000, 44100, { format });
    assert.equal(c.process(new Type(480)).constructor, format === PCM_S16 ? Int16Array : Type === Float32Array ? Float32Array : Int32Array);
    c.free();
  }
  const c24 = new Converter(48000, 44100, { format: PCM_S24_IN_32 });
  assert.throws(() => c24.process(new Float32Array(4)), { name: 'TypeError', message: /does not suit format 2/ });
  // 24-bit values only, as the Python module takes them: a word outside
  // the 24-bit range (left-justified samples, say) is refused, changing nothing.
  const fresh = new Converter(48000, 44100, { format: PCM_S24_IN_32 });
  for (const value of [2 ** 23, -(2 ** 23) - 1, 2 ** 30]) {
    const block = new Int32Array(300);
    block[150] = value;
    assert.throws(() => c24.process(block), {
      name: 'RangeError',
      message: new RegExp(`^format PCM_S24_IN_32 takes signed 24-bit values \\(-8388608 to 8388607\\) in int32 words, and sample 150 is ${value}; `),
    });
  }
  const ok = Int32Array.from({ length: 960 }, (_, i) => (i % 2 ? 8388607 : -8388608));
  assert.deepEqual(c24.process(ok), fresh.process(ok));
  c24.free();
  fresh.free();
});

test('a float block holding NaN is refused with its position, changing nothing', () => {
  const c = new Converter(48000, 44100, { channels: 2, format: PCM_S32 });
  const fresh = new Converter(48000, 44100, { channels: 2, format: PCM_S32 });
  const block = new Float32Array(200).fill(0.25);
  block[2 * 70 + 1] = NaN;
  assert.throws(() => c.process(block), { name: 'RangeError', message: /^the block holds NaN at frame 70, channel 1 / });
  const ok = new Float32Array(960).fill(0.5);
  assert.deepEqual(c.process(ok), fresh.process(ok));
  c.free();
  fresh.free();
});

test('memory that runs out is a RangeError', () => {
  // A block whose 32-bit input room (4 bytes a sample) passes the module's
  // 2 GiB: the room cannot be allocated.
  const c = new Converter(48000, 44100, { format: PCM_S16 });
  const huge = new Int16Array(2 ** 29 + 2 ** 28);
  assert.throws(() => c.process(huge), { name: 'RangeError', message: /^not enough memory for the conversion$/ });
  c.free();
});

test('a freed converter refuses every call', () => {
  const c = new Converter(44100, 48000);
  c.free();
  for (const call of [() => c.process(x16), () => c.flush(), () => c.reset(), () => c.setInputRate(48000), () => c.latency, () => c.path])
    assert.throws(call, { name: 'TypeError', message: 'the converter has been freed' });
});
