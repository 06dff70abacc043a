// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compiled (never run) by types.test.mjs against the package's declarations:
// the uses the README shows type-check, and the misuses marked below do not.
import {
  Converter, PCM_S16, PCM_S16_TO_S32, PCM_S24_IN_32, PCM_S32, ready, resample, resamplePlanar,
  resampleAudioBuffer, version,
} from 'roduvivir32';

await ready;
const x16: Int16Array = resample(new Int16Array(882), 44100, 48000, { channels: 2 });
const x32: Int32Array = resample(new Int16Array(882), 44100, 48000, { channels: 2, type: Int32Array });
const xf: Float32Array = resample(new Float32Array(441), 44100, 48000);
const none: Int16Array = resample(new Int16Array(4), 44100, 48000, null);
const c = new Converter(44100, 48000, { channels: 2, format: PCM_S16 });
const out: Int16Array = c.process(x16);
c.setInputRate(44000);
const rest: Int16Array = c.flush();
const wide: Int32Array = new Converter(44100, 48000, { format: PCM_S16_TO_S32 }).process(x16);
const s24: Int32Array = new Converter(44100, 48000, { format: PCM_S24_IN_32 }).process(x32);
const byDefault: Int16Array = new Converter(44100, 48000).process(x16);
const planar: Float32Array[] = resamplePlanar([xf, xf], 44100, 48000);
const planar32: Int32Array[] = resamplePlanar([x16], 44100, 48000, { type: Int32Array });
const buffer = { numberOfChannels: 1, sampleRate: 44100, length: 1, getChannelData: () => xf };
const same: typeof buffer = resampleAudioBuffer(buffer, 48000);
console.log(none, wide, s24, byDefault, planar, planar32, same);
const info: [string, number, number, number, number, boolean] = [c.path, c.latency, c.tapCount, c.phaseCount, c.histNeed, c.freed];
c.reset();
c.free();
const s32 = new Converter(48000, 44100, { format: PCM_S32 });
const f: Float32Array = s32.process(new Float32Array(4));
const i: Int32Array = s32.process(new Int32Array(4));
const either: Int32Array | Float32Array = s32.flush();
console.log(f, i, either);
s32.free();
const v: string = version;
console.log(x32, xf, out, rest, info, v);

// @ts-expect-error: 16-bit samples give an Int16Array, not a Float32Array
const wrong: Float32Array = resample(new Int16Array(2), 44100, 48000);
// @ts-expect-error: formats are 0 to 3
new Converter(44100, 48000, { format: 4 });
// @ts-expect-error: plain arrays are no samples
resample([1, 2], 44100, 48000);
// @ts-expect-error: format 0 takes Int16Array blocks
c.process(new Int32Array(2));
// @ts-expect-error: format 0 gives Int16Array, not Int32Array
const wrongOut: Int32Array = c.process(x16);
// @ts-expect-error: 16-bit channels give Int16Array channels
const wrongPlanar: Float32Array[] = resamplePlanar([x16], 44100, 48000);
console.log(wrong, wrongOut, wrongPlanar);
