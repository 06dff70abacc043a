// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Options as callers write them (null for none, a mistyped name refused) and
// planar audio: one array per channel, and Web Audio's AudioBuffer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { asInt16, bytesOf, roduvivir32, signal } from './support.mjs';

const { Converter, resample, resamplePlanar, resampleAudioBuffer } = roduvivir32;
const x16 = asInt16(signal(1000, 2, 21));

test('null and undefined options are none; unknown option names are a TypeError naming them', () => {
  const plain = resample(x16, 44100, 48000);
  for (const none of [null, undefined, {}])
    assert.deepEqual(bytesOf(resample(x16, 44100, 48000, none)), bytesOf(plain), String(none));
  const c = new Converter(44100, 48000, null);
  assert.equal(c.channels, 1);
  c.free();
  const refused = [
    [() => resample(x16, 44100, 48000, { chanels: 2 }), /resample\(\) has no option 'chanels'; its options are channels, type/],
    [() => resample(x16, 44100, 48000, { channels: 2, typ: Int32Array, rate: 1 }), /has no options 'typ', 'rate'/],
    [() => resample(x16, 44100, 48000, 2), /the options of resample\(\) must be an object, not number 2/],
    [() => new Converter(44100, 48000, { channel: 2 }), /Converter has no option 'channel'; its options are channels, format/],
    [() => resamplePlanar([x16], 44100, 48000, { channels: 2 }), /resamplePlanar\(\) has no option 'channels'; its options are type/],
  ];
  for (const [call, message] of refused) assert.throws(call, { name: 'TypeError', message }, String(call));
});

// The channels of resamplePlanar() are those of resample() on the same
// samples interleaved, split again by hand here.
test('resamplePlanar() converts one array per channel as resample() converts them interleaved', () => {
  for (const [Type, channels, type] of [[Int16Array, 2, undefined], [Float32Array, 3, undefined], [Int16Array, 1, Int32Array]]) {
    const frames = 777;
    const interleaved = Type === Int16Array ? asInt16(signal(frames, channels, channels))
      : Float32Array.from(signal(frames, channels, channels));
    const planar = Array.from({ length: channels }, (_, c) => Type.from({ length: frames }, (_, k) => interleaved[k * channels + c]));
    const got = resamplePlanar(planar, 44100, 48000, { type });
    const want = resample(interleaved, 44100, 48000, { channels, type });
    assert.equal(got.length, channels);
    const outFrames = want.length / channels;
    got.forEach((channel, c) => {
      assert.equal(channel.constructor, want.constructor);
      assert.equal(channel.length, outFrames);
      for (let k = 0; k < outFrames; ++k) assert.equal(channel[k], want[k * channels + c], `channel ${c} frame ${k}`);
    });
  }
  const refused = [
    [() => resamplePlanar([], 44100, 48000), TypeError, /channels must be a non-empty array of typed arrays/],
    [() => resamplePlanar(x16, 44100, 48000), TypeError, /channels must be a non-empty array .* not an Int16Array/],
    [() => resamplePlanar([new Int16Array(4), new Int16Array(3)], 44100, 48000), RangeError, /channels\[1\] holds 3 samples, channels\[0\] 4/],
    [() => resamplePlanar([new Int16Array(4), new Float32Array(4)], 44100, 48000), TypeError, /every channel must be of one type/],
  ];
  for (const [call, kind, message] of refused) assert.throws(call, { name: kind.name, message }, String(call));
});

// Node has no Web Audio: a stand-in AudioBuffer with the constructor and the
// methods the helper uses shows what it does in a browser.
test('resampleAudioBuffer() gives a new AudioBuffer at the other rate, its channels those of resamplePlanar()', () => {
  assert.throws(() => resampleAudioBuffer({}, 48000), { name: 'TypeError', message: /needs the Web Audio API/ });
  class StandIn {
    constructor({ length, numberOfChannels, sampleRate }) {
      Object.assign(this, { length, numberOfChannels, sampleRate });
      this.channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
    }
    getChannelData(c) { return this.channels[c]; }
    copyToChannel(source, c) { this.channels[c].set(source); }
  }
  globalThis.AudioBuffer = StandIn;
  try {
    const input = new StandIn({ length: 441, numberOfChannels: 2, sampleRate: 44100 });
    input.channels.forEach((channel, c) => channel.set(Float32Array.from(signal(441, 1, c + 5))));
    const out = resampleAudioBuffer(input, 48000);
    assert.ok(out instanceof StandIn);
    assert.equal(out.sampleRate, 48000);
    assert.equal(out.numberOfChannels, 2);
    const want = resamplePlanar(input.channels, 44100, 48000);
    assert.equal(out.length, want[0].length);
    out.channels.forEach((channel, c) => assert.deepEqual(bytesOf(channel), bytesOf(want[c])));
    assert.throws(() => resampleAudioBuffer(new Int16Array(2), 48000), { name: 'TypeError', message: /buffer must be an AudioBuffer/ });
  } finally {
    delete globalThis.AudioBuffer;
  }
});
