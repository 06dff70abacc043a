// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compiled (never run) by types.test.mjs in a CommonJS project, where the
// import becomes a require() and reads the package's .d.cts: the format types
// the converter's output there too.
import { Converter, PCM_S16, PCM_S32, resample, resamplePlanar } from 'roduvivir32';

const c = new Converter(44100, 48000, { channels: 2, format: PCM_S16 });
const y: Int16Array = c.process(new Int16Array(882));
const z: Int16Array = resample(new Int16Array(882), 44100, 48000, { channels: 2 });
const f: Float32Array = new Converter(48000, 44100, { format: PCM_S32 }).process(new Float32Array(4));
const planar: Int16Array[] = resamplePlanar([new Int16Array(4), new Int16Array(4)], 44100, 48000);
console.log(y, z, f, planar);

// @ts-expect-error: format 0 gives Int16Array, not Float32Array
const wrong: Float32Array = c.process(new Int16Array(2));
console.log(wrong);
