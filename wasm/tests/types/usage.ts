// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compiled (never run) by types.test.mjs against the package's declarations:
// the uses the README shows type-check, and the misuses marked below do not.
import { Converter, PCM_S16, PCM_S32, ready, resample, simd, version } from 'roduvivir32';

await ready;
const x16: Int16Array = resample(new Int16Array(882), 44100, 48000, { channels: 2 });
const x32: Int32Array = resample(new Int16Array(882), 44100, 48000, { channels: 2, type: Int32Array });
const xf: Float32Array = resample(new Float32Array(441), 44100, 48000);
const c = new Converter(44100, 48000, { channels: 2, format: PCM_S16 });
const out: Int16Array | Int32Array | Float32Array = c.process(x16);
c.setInputRate(44000);
const rest = c.flush();
const info: [string, number, number, number, number, boolean] = [c.path, c.latency, c.tapCount, c.phaseCount, c.histNeed, c.freed];
c.reset();
c.free();
const s32 = new Converter(48000, 44100, { format: PCM_S32 });
s32.free();
const v: string = version;
const vector: boolean = simd;
console.log(x32, xf, out, rest, info, v, vector);

// @ts-expect-error: 16-bit samples give an Int16Array, not a Float32Array
const wrong: Float32Array = resample(new Int16Array(2), 44100, 48000);
// @ts-expect-error: formats are 0 to 3
new Converter(44100, 48000, { format: 4 });
// @ts-expect-error: plain arrays are no samples
resample([1, 2], 44100, 48000);
// @ts-expect-error: simd is read-only
simd = false;
console.log(wrong);
