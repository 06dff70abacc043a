// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The package's API over the WebAssembly module. tools/assemble.mjs puts this
// text into the ES module and the CommonJS module of dist/, after
// createRoduvivir32Module (emscripten's loader) and wasmBase64 (the module's
// bytes), and before their exports.

const PCM_S16 = 0;
const PCM_S16_TO_S32 = 1;
const PCM_S24_IN_32 = 2;
const PCM_S32 = 3;
const MAX_CHANNELS = 1024;

// The base64 alphabet decoded by hand: an AudioWorklet's scope has neither
// atob nor Buffer.
function decodeBase64(text) {
  const value = new Uint8Array(128);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  for (let i = 0; i < alphabet.length; ++i) value[alphabet.charCodeAt(i)] = i;
  const length = text.length;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array((length / 4) * 3 - padding);
  for (let i = 0, at = 0; i < length; i += 4) {
    const n = (value[text.charCodeAt(i)] << 18) | (value[text.charCodeAt(i + 1)] << 12) |
      (value[text.charCodeAt(i + 2)] << 6) | value[text.charCodeAt(i + 3)];
    bytes[at++] = n >> 16;
    if (at < bytes.length) bytes[at++] = (n >> 8) & 255;
    if (at < bytes.length) bytes[at++] = n & 255;
  }
  return bytes;
}

// The instantiated module. Compiled synchronously where that is allowed
// (Node, workers, worklets), so that the API is usable as soon as the module
// is imported; a page's main thread may only compile small modules
// synchronously, so there it happens in the background and `ready` says when.
let wasm = null;
let failedToLoad = null;

const ready = (() => {
  const bytes = decodeBase64(wasmBase64);
  const onPage = typeof window === 'object' && typeof document === 'object';
  if (!onPage) {
    const module = { wasmBinary: bytes };
    createRoduvivir32Module(module);
    wasm = module;
    return Promise.resolve();
  }
  return new Promise((resolve, reject) => {
    const module = {
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(bytes, imports).then((result) => {
          receive(result.instance, result.module);
          wasm = module;
          resolve();
        }, (error) => {
          failedToLoad = error;
          reject(error);
        });
        return {};
      },
    };
    createRoduvivir32Module(module);
  });
})();

function loaded() {
  if (wasm === null)
    throw new Error(failedToLoad === null
      ? 'roduvivir32 is still loading: await its `ready` promise first'
      : `roduvivir32 could not be loaded: ${failedToLoad}`);
  return wasm;
}

// The last failure of the module, as the error JavaScript expects: the
// library's refusals are RangeErrors carrying its reasons.
function failure() {
  const message = wasm.UTF8ToString(wasm._rv_last_error());
  return wasm._rv_last_error_is_range() ? new RangeError(message) : new Error(message);
}

// Sample types as the module numbers them, with the heap view and the shift
// from byte addresses to its indices.
const INT16 = 0;
const INT32 = 1;
const FLOAT32 = 2;
const typeNames = ['Int16Array', 'Int32Array', 'Float32Array'];

function heapOf(type) {
  return type === INT16 ? wasm.HEAP16 : type === INT32 ? wasm.HEAP32 : wasm.HEAPF32;
}
const shiftOf = (type) => (type === INT16 ? 1 : 2);

const withArticle = (name) => `${/^[AEIOU]/.test(name) ? 'an' : 'a'} ${name}`;

function describeValue(value) {
  if (value === null || (typeof value !== 'object' && typeof value !== 'function'))
    return `${typeof value} ${String(value)}`;
  const name = ArrayBuffer.isView(value) ? value[Symbol.toStringTag]
    : typeof value === 'function' ? value.name || 'function' : Object.prototype.toString.call(value).slice(8, -1);
  return withArticle(name);
}

// The sample type of a typed array (from any realm, an AudioWorklet's say).
function sampleTypeOf(samples, what) {
  const type = ArrayBuffer.isView(samples) ? typeNames.indexOf(samples[Symbol.toStringTag]) : -1;
  if (type < 0)
    throw new TypeError(`${what} is ${describeValue(samples)}; use an Int16Array, Int32Array or ` +
      'Float32Array of interleaved samples');
  return type;
}

function typeOfConstructor(type) {
  const index = [Int16Array, Int32Array, Float32Array].indexOf(type);
  if (index < 0)
    throw new TypeError(`type must be Int16Array, Int32Array or Float32Array, not ${describeValue(type)}`);
  return index;
}

function wholeNumber(value, what) {
  if (typeof value !== 'number') throw new TypeError(`${what} must be a number, not ${describeValue(value)}`);
  if (!Number.isInteger(value)) throw new RangeError(`${what} must be a whole number, not ${value}`);
  return value;
}

function rateArgument(hz, what) {
  wholeNumber(hz, what);
  if (hz <= 0 || hz > 0xffffffff)
    throw new RangeError(`${what} must be a positive number of Hz below 2^32, not ${hz}`);
  return hz;
}

// The options object of a call: none for undefined or null; any name it
// holds that the call does not know is a TypeError naming it, so that a
// mistyped option is not silently ignored.
function optionsOf(options, known, what) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object')
    throw new TypeError(`the options of ${what} must be an object, not ${describeValue(options)}`);
  const unknown = Object.keys(options).filter((name) => !known.includes(name));
  if (unknown.length > 0)
    throw new TypeError(`${what} has no option${unknown.length > 1 ? 's' : ''} ` +
      `${unknown.map((name) => `'${name}'`).join(', ')}; its options are ${known.join(', ')}`);
  return options;
}

function framesOf(samples, channels, what) {
  if (samples.length % channels !== 0)
    throw new RangeError(`${what} holds ${samples.length} samples, not a whole number of ` +
      `${channels}-channel frames`);
  return samples.length / channels;
}

/**
 * Converts a whole signal of interleaved samples from inRate to outRate,
 * aligned and complete exactly as roduvivir32-convert writes it by default:
 * round(frames * outRate / inRate) frames, output frame k at input time
 * k * inRate / outRate, every sample the device's.
 */
function resample(samples, inRate, outRate, options) {
  const { channels = 1, type } = optionsOf(options, ['channels', 'type'], 'resample()');
  const m = loaded();
  const inType = sampleTypeOf(samples, 'samples');
  const outType = type === undefined ? inType : typeOfConstructor(type);
  rateArgument(inRate, 'inRate');
  rateArgument(outRate, 'outRate');
  wholeNumber(channels, 'channels');
  const format = m._rv_one_shot_format(inType, outType);
  if (format < 0)
    throw new TypeError(`Int16Array output needs Int16Array input: the library converts ` +
      `${typeNames[inType]} input to 32-bit samples`);
  if (m._rv_check_setup(inRate, outRate, channels, format) !== 0) throw failure();
  const frames = framesOf(samples, channels, 'samples');
  const outCount = m._rv_resampled_frames(frames, inRate, outRate) * channels;
  const outBytes = outCount << shiftOf(outType);
  if (samples.byteLength > 0x7fffffff || outCount > 0x7fffffff >> shiftOf(outType))
    throw new RangeError('the signal is too long for one call; convert it with a Converter');
  const inPtr = m._malloc(Math.max(samples.byteLength, 1)) >>> 0;
  const outPtr = m._malloc(Math.max(outBytes, 1)) >>> 0;
  try {
    if (inPtr === 0 || outPtr === 0) throw new RangeError('not enough memory for the conversion');
    heapOf(inType).set(samples, inPtr >>> shiftOf(inType));
    if (m._rv_resample(inType, outType, inPtr, frames, channels, inRate, outRate, outPtr) !== 0)
      throw failure();
    const start = outPtr >>> shiftOf(outType);
    return heapOf(outType).slice(start, start + outCount);
  } finally {
    m._free(inPtr);
    m._free(outPtr);
  }
}

/**
 * resample() of planar audio: one array per channel, all of one type and
 * length, in and out (as Web Audio and many decoders hold it).
 */
function resamplePlanar(channels, inRate, outRate, options) {
  const { type } = optionsOf(options, ['type'], 'resamplePlanar()');
  if (!Array.isArray(channels) || channels.length === 0)
    throw new TypeError(`channels must be a non-empty array of typed arrays, one per channel, not ` +
      describeValue(channels));
  const inType = sampleTypeOf(channels[0], 'channels[0]');
  const length = channels[0].length;
  channels.forEach((channel, i) => {
    if (sampleTypeOf(channel, `channels[${i}]`) !== inType)
      throw new TypeError(`channels[${i}] is ${describeValue(channel)}, channels[0] ` +
        `${describeValue(channels[0])}: every channel must be of one type`);
    if (channel.length !== length)
      throw new RangeError(`channels[${i}] holds ${channel.length} samples, channels[0] ${length}: ` +
        'every channel must be as long');
  });
  const n = channels.length;
  const Type = [Int16Array, Int32Array, Float32Array][inType];
  const interleaved = new Type(length * n);
  for (let c = 0; c < n; ++c) {
    const channel = channels[c];
    for (let k = 0; k < length; ++k) interleaved[k * n + c] = channel[k];
  }
  const out = resample(interleaved, inRate, outRate, { channels: n, type });
  const frames = out.length / n;
  const OutType = out.constructor;
  const planar = [];
  for (let c = 0; c < n; ++c) {
    const channel = new OutType(frames);
    for (let k = 0; k < frames; ++k) channel[k] = out[k * n + c];
    planar.push(channel);
  }
  return planar;
}

/**
 * A Web Audio AudioBuffer at another rate: its channels converted as
 * Float32Array samples in [-1, 1] (resamplePlanar), in a new AudioBuffer of
 * outRate.
 */
function resampleAudioBuffer(buffer, outRate, options) {
  optionsOf(options, [], 'resampleAudioBuffer()');
  if (typeof AudioBuffer !== 'function')
    throw new TypeError('resampleAudioBuffer() needs the Web Audio API (AudioBuffer); ' +
      'elsewhere, use resamplePlanar() on the channels');
  if (buffer === null || typeof buffer !== 'object' || typeof buffer.getChannelData !== 'function')
    throw new TypeError(`buffer must be an AudioBuffer, not ${describeValue(buffer)}`);
  rateArgument(outRate, 'outRate');
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c));
  const converted = resamplePlanar(channels, buffer.sampleRate, outRate);
  const out = new AudioBuffer({
    length: Math.max(converted[0].length, 1),
    numberOfChannels: converted.length,
    sampleRate: outRate,
  });
  converted.forEach((channel, c) => out.copyToChannel(channel, c));
  return out;
}

const pathNames = ['table', 'arbitrary', 'interpolation', 'bypass'];
const formatTexts = ['Int16Array in, Int16Array out', 'Int16Array in, Int32Array out',
  'Int32Array holding 24-bit values in, Int32Array out', 'Int32Array in, Int32Array out, or Float32Array'];

// Releases the instance of a converter that was dropped without free().
const leftBehind = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry((handle) => wasm._rv_converter_free(handle)) : null;

/**
 * A streaming converter over one library instance (or the multichannel
 * wrapper's, for 3 to 8 channels, in groups of 8 for more). Its working buffer is allocated once; each
 * block is copied into the module once and its output out of it once.
 */
class Converter {
  #handle;
  #channels;
  #format;
  #outRate;
  #floatOutput = false;

  constructor(inRate, outRate, options) {
    const { channels = 1, format = PCM_S16 } = optionsOf(options, ['channels', 'format'], 'Converter');
    const m = loaded();
    rateArgument(inRate, 'inRate');
    rateArgument(outRate, 'outRate');
    wholeNumber(channels, 'channels');
    wholeNumber(format, 'format');
    this.#handle = m._rv_converter_open(inRate, outRate, channels, format) >>> 0;
    if (this.#handle === 0) throw failure();
    this.#channels = channels;
    this.#format = format;
    this.#outRate = outRate;
    leftBehind?.register(this, this.#handle, this);
  }

  #live() {
    if (this.#handle === 0) throw new TypeError('the converter has been freed');
    return this.#handle;
  }

  // The output of the last call, of the format's type or Float32Array.
  #take(frames) {
    const count = frames * this.#channels;
    const type = this.#floatOutput ? FLOAT32 : this.#format === PCM_S16 ? INT16 : INT32;
    const start = (wasm._rv_converter_output(this.#handle, this.#floatOutput ? 1 : 0) >>> 0) >>> shiftOf(type);
    return heapOf(type).slice(start, start + count);
  }

  /**
   * Converts one block (interleaved, of the format's type: Int16Array for
   * formats 0 and 1, Int32Array for 2 and 3, or Float32Array in [-1, 1] for
   * format 3) and returns all the output the library gives for it.
   */
  process(block) {
    const handle = this.#live();
    const type = sampleTypeOf(block, 'the block');
    const wants16 = this.#format <= PCM_S16_TO_S32;
    if (!(type === INT16 ? wants16 : type === INT32 ? !wants16 : this.#format === PCM_S32))
      throw new TypeError(`${withArticle(typeNames[type])} block does not suit format ` +
        `${this.#format} (${formatTexts[this.#format]})`);
    const frames = framesOf(block, this.#channels, 'the block');
    const room = wasm._rv_converter_input(handle, block.length) >>> 0;
    if (room === 0) throw failure();
    heapOf(type).set(block, room >>> shiftOf(type));
    const produced = wasm._rv_converter_process(handle, frames, type);
    if (produced < 0) throw failure();
    this.#floatOutput = type === FLOAT32;
    return this.#take(produced);
  }

  /**
   * Drains the tail: feeds silence until the output covers all the input
   * since the converter was made or reset, returns the rest, and starts
   * afresh as reset() does.
   */
  flush() {
    const produced = wasm._rv_converter_flush(this.#live());
    if (produced < 0) throw failure();
    return this.#take(produced);
  }

  /** Glides to a new input rate over 20 ms of output. */
  setInputRate(hz) {
    const handle = this.#live();
    rateArgument(hz, 'the input rate');
    if (wasm._rv_converter_set_input_rate(handle, hz) !== 0) throw failure();
  }

  /** Clears the history and starts afresh; a glide under way continues. */
  reset() {
    wasm._rv_converter_reset(this.#live());
  }

  /** Releases the instance; later calls throw a TypeError. */
  free() {
    if (this.#handle === 0) return;
    leftBehind?.unregister(this);
    wasm._rv_converter_free(this.#handle);
    this.#handle = 0;
  }

  get freed() { return this.#handle === 0; }
  get inRate() { return wasm._rv_converter_in_rate(this.#live()) >>> 0; }
  get outRate() { return this.#outRate; }
  get channels() { return this.#channels; }
  get format() { return this.#format; }
  /** Output frames before the one for input time 0 (leading zeros and filter delay). */
  get latency() { return wasm._rv_converter_latency(this.#live()) >>> 0; }
  get path() { return pathNames[wasm._rv_converter_path(this.#live())]; }
  get tapCount() { return wasm._rv_converter_tap_count(this.#live()) >>> 0; }
  get phaseCount() { return wasm._rv_converter_phase_count(this.#live()) >>> 0; }
  get histNeed() { return wasm._rv_converter_hist_need(this.#live()) >>> 0; }
}

if (typeof Symbol.dispose === 'symbol')
  Converter.prototype[Symbol.dispose] = Converter.prototype.free;
