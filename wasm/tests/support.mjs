// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the package's Node tests share: the package under test, seeded
// signals, and the native programs that give the expected bytes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The built package (wasm/dist/), or the one RODUVIVIR32_PACKAGE names.
export const packagePath = process.env.RODUVIVIR32_PACKAGE ??
  new URL('../dist/roduvivir32.mjs', import.meta.url).pathname;
export const roduvivir32 = await import(packagePath);

// The native converter and stream reference of a native build; tests that
// need them are skipped, saying why, where they are not given.
export const convertBinary = process.env.RODUVIVIR32_CONVERT;
export const referenceBinary = process.env.RODUVIVIR32_STREAM_REFERENCE;
export const needsConvert = convertBinary ? false : 'RODUVIVIR32_CONVERT is not set';
export const needsReference = referenceBinary ? false : 'RODUVIVIR32_STREAM_REFERENCE is not set';

// A small seeded generator (xorshift32), so that every run sees the same
// signals and block sizes.
export function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
}

// Interleaved test signal in [-1, 1]: a tone per channel, a sweep and noise,
// reaching full scale so that the library's clamping is met too.
export function signal(frames, channels, seed = 1) {
  const next = random(seed);
  const x = new Float64Array(frames * channels);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) {
      const tone = Math.sin(2 * Math.PI * (0.01 + 0.013 * c) * i);
      const sweep = Math.sin(2 * Math.PI * 0.45 * i * i / frames);
      x[i * channels + c] = Math.max(-1, Math.min(1, 0.6 * tone + 0.35 * sweep + 0.2 * (next() - 0.5)));
    }
  }
  return x;
}

export const asInt16 = (x) => Int16Array.from(x, (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32767))));
export const asInt32 = (x) => Int32Array.from(x, (v) => Math.max(-2147483648, Math.min(2147483647, Math.round(v * 2147483647))));
export const asInt24 = (x) => Int32Array.from(x, (v) => Math.round(v * 8388607));
export const asFloat32 = (x) => Float32Array.from(x);

export function bytesOf(array) {
  return Buffer.from(array.buffer, array.byteOffset, array.byteLength);
}

export function concat(Type, parts) {
  const all = new Type(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

// A private scratch folder, removed when the callback returns.
export function withTempDir(f) {
  const dir = mkdtempSync(join(tmpdir(), 'roduvivir32-test-'));
  try {
    return f(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function run(binary, args, input) {
  const result = spawnSync(binary, args, { input, maxBuffer: 1 << 28, stdio: ['pipe', 'pipe', 'pipe'] });
  if (result.status !== 0)
    throw new Error(`${binary} ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
}

// A float WAV file (WAVE_FORMAT_IEEE_FLOAT) of the samples.
function floatWav(samples, rate, channels) {
  const data = bytesOf(samples);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * 4, 28);
  header.writeUInt16LE(channels * 4, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// What roduvivir32-convert writes by default (aligned and complete) for the
// samples, as raw little-endian samples of `bits` bits. Int16Array and
// Int32Array go in as raw PCM (s16le, s32le; s24le for 24-bit values in an
// Int32Array when `as24` is set), Float32Array as a float WAV file.
export function convertOutput(samples, inRate, outRate, channels, bits, { as24 = false } = {}) {
  const common = ['-q', '-r', String(outRate), '-b', String(bits)];
  if (samples instanceof Float32Array) {
    return withTempDir((dir) => {
      const wav = join(dir, 'in.wav');
      writeFileSync(wav, floatWav(samples, inRate, channels));
      return run(convertBinary, [...common, '-e', 'float', wav, '-']);
    });
  }
  let kind = samples instanceof Int16Array ? 's16le' : 's32le';
  let input = bytesOf(samples);
  if (as24) {
    kind = 's24le';
    input = Buffer.alloc(samples.length * 3);
    samples.forEach((v, i) => input.writeIntLE(v, 3 * i, 3));
  }
  return run(convertBinary, [...common, '--in-format', `${kind}:${inRate}:${channels}`, '-', '-'], input);
}

// The library's bytes for a stream of steps ('pN', 'rHZ', 'z') over the
// samples, from the native reference program.
export function referenceOutput(samples, format, channels, inRate, outRate, steps) {
  return withTempDir((dir) => {
    const input = join(dir, 'in.raw');
    const output = join(dir, 'out.raw');
    writeFileSync(input, bytesOf(samples));
    run(referenceBinary, [input, output, String(format), String(channels), String(inRate),
      String(outRate), ...steps]);
    return readFileSync(output);
  });
}
