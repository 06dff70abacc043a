// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Type declarations of the roduvivir32 package: dist/roduvivir32.d.ts for
// import, the same text as dist/roduvivir32.d.cts for require().

/** The library's sample formats (input / output). */
export declare const PCM_S16: 0;        // Int16Array / Int16Array
export declare const PCM_S16_TO_S32: 1; // Int16Array / Int32Array
export declare const PCM_S24_IN_32: 2;  // Int32Array holding 24-bit values / Int32Array
export declare const PCM_S32: 3;        // Int32Array (or Float32Array in [-1, 1]) / the same type
export declare const MAX_CHANNELS: 1024;
export declare const version: string;

/**
 * Resolves when the module can be used. In Node, workers and AudioWorklets
 * it already has when the import returns; on a page's main thread the module
 * compiles in the background.
 */
export declare const ready: Promise<void>;

export type Samples = Int16Array | Int32Array | Float32Array;
export type SampleType = Int16ArrayConstructor | Int32ArrayConstructor | Float32ArrayConstructor;
export type PcmFormat = 0 | 1 | 2 | 3;
export type Path = 'table' | 'arbitrary' | 'interpolation' | 'bypass';

export interface ResampleOptions<T extends SampleType | undefined = undefined> {
  /** Interleaved channels, 1 to 1024 (default 1). */
  channels?: number;
  /**
   * The result's type (default: the input's). Int16Array input converts in
   * 16 bits, or with 32-bit output for Int32Array and Float32Array; Int32Array
   * input as 32-bit samples; Float32Array in [-1, 1] scaled to 32-bit samples
   * and back. Int16Array output needs Int16Array input.
   */
  type?: T;
}

type Output<S extends Samples, T> =
  T extends Int16ArrayConstructor ? Int16Array :
  T extends Int32ArrayConstructor ? Int32Array :
  T extends Float32ArrayConstructor ? Float32Array : S;

/**
 * Converts a whole signal of interleaved samples, aligned and complete
 * exactly as roduvivir32-convert writes it by default: the leading zero
 * frames and the filter's delay removed, the tail drained,
 * round(frames * outRate / inRate) frames. Throws a RangeError with the
 * library's reason for rate pairs out of its reach, channel counts outside
 * 1 to 1024, a length that is not whole frames, NaN samples (naming the first)
 * or memory that runs out, and a TypeError for other kinds of array.
 */
export declare function resample<S extends Samples, T extends SampleType | undefined = undefined>(
  samples: S, inRate: number, outRate: number, options?: ResampleOptions<T> | null): Output<S, T>;

export interface PlanarOptions<T extends SampleType | undefined = undefined> {
  /** The result's type (default: the input's), as for resample(). */
  type?: T;
}

/**
 * resample() of planar audio: one array per channel (all of one type and
 * length), converted together; gives one array per channel.
 */
export declare function resamplePlanar<S extends Samples, T extends SampleType | undefined = undefined>(
  channels: readonly S[], inRate: number, outRate: number, options?: PlanarOptions<T> | null):
  Output<S, T>[];

/** What resampleAudioBuffer() reads of an AudioBuffer (declared here, so no DOM types are needed). */
export interface AudioBufferLike {
  readonly numberOfChannels: number;
  readonly sampleRate: number;
  readonly length: number;
  getChannelData(channel: number): Float32Array;
}

/**
 * In browsers: an AudioBuffer converted to outRate (its channels as
 * Float32Array samples in [-1, 1]) into a new AudioBuffer. A TypeError where
 * there is no Web Audio API.
 */
export declare function resampleAudioBuffer<B extends AudioBufferLike>(buffer: B, outRate: number): B;

export interface ConverterOptions<F extends PcmFormat = PcmFormat> {
  /** Interleaved channels, 1 to 1024 (default 1), the same in and out. */
  channels?: number;
  /** The library's sample format (default PCM_S16). */
  format?: F;
}

/** The blocks a format takes: Int16Array for 0 and 1, Int32Array for 2 and 3, Float32Array for 3. */
export type BlockOf<F extends PcmFormat> =
  F extends 0 | 1 ? Int16Array : F extends 2 ? Int32Array : Int32Array | Float32Array;
/** What a block of type B gives in format F. */
export type OutputOf<F extends PcmFormat, B extends Samples = BlockOf<F>> =
  F extends 0 ? Int16Array : B extends Float32Array ? Float32Array : Int32Array;

/**
 * A streaming converter over one library instance (the multichannel
 * wrapper's for 3 to 8 channels, in groups of 8 for more). process() returns everything the library
 * gives for a block: the stream starts with `latency` frames (leading zeros
 * and the filter's delay), and flush() drains the tail, so dropping `latency`
 * frames from all the output gives resample()'s result.
 */
export declare class Converter<F extends PcmFormat = 0> {
  constructor(inRate: number, outRate: number, options?: ConverterOptions<F> | null);
  /**
   * Converts one interleaved block of the format's input type (Int16Array
   * for formats 0 and 1, Int32Array for 2 and 3, Float32Array for 3) and
   * returns the output it gives: Int16Array for format 0, Int32Array for 1
   * to 3, Float32Array after a Float32Array block.
   */
  process<B extends BlockOf<F>>(block: B): OutputOf<F, B>;
  /** Drains the tail (of the last block's output type) and starts afresh, as reset() does. */
  flush(): OutputOf<F>;
  /** Glides to a new input rate over 20 ms of output; RangeError when out of reach. */
  setInputRate(hz: number): void;
  /** Clears the history and starts afresh (leading zeros again); a glide under way continues. */
  reset(): void;
  /**
   * Releases the instance; later calls throw a TypeError. Where the runtime
   * has Symbol.dispose, converter[Symbol.dispose] is this same function (not
   * declared here, so that compilers before TypeScript 5.2 take this file).
   */
  free(): void;
  readonly freed: boolean;
  /** The input rate now converted (the target of the last glide). */
  readonly inRate: number;
  readonly outRate: number;
  readonly channels: number;
  readonly format: F;
  /** Output frames before the one at input time 0, for the path the stream started on. */
  readonly latency: number;
  readonly path: Path;
  /** Table path: taps on each side of the centre; 0 on the other paths. */
  readonly tapCount: number;
  /** Table path: phases per input frame; 0 on the other paths. */
  readonly phaseCount: number;
  /** Leading zero frames after a start or reset, and the filter's reach each side. */
  readonly histNeed: number;
}
