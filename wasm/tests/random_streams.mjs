// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Seeded random full-scale streams through every kernel path of the package
// (table pairs up and down, arbitrary ratios up and down, the interpolation
// of a glide, 16- and 32-bit formats, mono and stereo), in random block
// sizes, with a rate change midway in some: the bytes of all of them, from
// whichever module the package picked. Run as a program it writes them to
// stdout, so that another process (another module) can be compared.
import { bytesOf, random, roduvivir32 } from './support.mjs';

const { Converter, PCM_S16, PCM_S16_TO_S32, PCM_S24_IN_32, PCM_S32 } = roduvivir32;

const pairs = [[44100, 48000], [48000, 44100], [48000, 16000], [16000, 48000], [96000, 44100],
  [11025, 48000], [22050, 32000], [44100, 47952], [48000, 48010], [48000, 44056], [48000, 8000]];
const formats = [PCM_S16, PCM_S16_TO_S32, PCM_S24_IN_32, PCM_S32];

// White noise over the format's whole range, with runs at its limits so that
// the filters ring past them and clamp.
function noise(next, count, format) {
  const x = format === PCM_S16 || format === PCM_S16_TO_S32 ? new Int16Array(count) : new Int32Array(count);
  const bits = format === PCM_S16 || format === PCM_S16_TO_S32 ? 16 : format === PCM_S24_IN_32 ? 24 : 32;
  const top = 2 ** (bits - 1);
  for (let i = 0; i < count;) {
    const run = Math.min(count - i, 1 + Math.floor(next() * 40));
    const limits = next() < 0.1;
    for (let j = 0; j < run; ++j, ++i)
      x[i] = limits ? (next() < 0.5 ? -top : top - 1) : Math.floor(next() * 2 * top) - top;
  }
  return x;
}

export function randomStreams() {
  const parts = [];
  let seed = 1;
  for (const [inRate, outRate] of pairs) {
    for (const format of formats) {
      for (const channels of [1, 2]) {
        const next = random(seed++);
        const c = new Converter(inRate, outRate, { channels, format });
        const frames = 12000;
        const x = noise(next, frames * channels, format);
        const glide = next() < 0.3 ? Math.floor(frames / 2) : -1;
        for (let at = 0; at < frames;) {
          const n = Math.min(frames - at, 1 + Math.floor(next() * 2500));
          if (glide >= at && glide < at + n) c.setInputRate(inRate + 37);
          parts.push(bytesOf(c.process(x.subarray(at * channels, (at + n) * channels))));
          at += n;
        }
        parts.push(bytesOf(c.flush()));
        c.free();
      }
    }
  }
  return Buffer.concat(parts);
}

if (import.meta.url === `file://${process.argv[1]}`) process.stdout.write(randomStreams());
