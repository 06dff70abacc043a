// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// An AudioWorkletProcessor that plays a stream arriving at its own rate
// (blocks posted from a WebSocket, a decoder, ...) at the audio context's
// rate, converted by roduvivir32 with the device's exact samples.
//
//   await context.audioWorklet.addModule(new URL('roduvivir32-worklet.js', base));
//   const node = new AudioWorkletNode(context, 'roduvivir32', {
//     numberOfInputs: 0, outputChannelCount: [channels],
//     processorOptions: { rate: 22050, channels } });
//   node.port.postMessage({ type: 'samples', samples });   // interleaved
//
// Messages to the processor:
//   { type: 'samples', samples, rate? }  interleaved Int16Array (16-bit
//       conversion), Int32Array or Float32Array (32-bit); every block of a
//       stream has the type of its first. rate: the source's rate from this
//       block on; a change glides over 20 ms.
//   { type: 'rate', rate }   the same glide without samples
//   { type: 'end' }          the stream is complete: drain the filter's tail
//   { type: 'reset' }        drop what is queued and start afresh
//   { type: 'ping', id }     answered with { type: 'pong', id, queuedFrames }
//                            once every earlier message has been handled
// Messages from it: { type: 'opened', path, latency, inRate, outRate, simd }
// when the first block opens the converter (simd: whether the SIMD128 module
// runs), { type: 'error', message } for a refused block or rate, and
// { type: 'ended' } once the drained tail has been played.
//
// The output starts with the converter's latency (a few frames of leading
// zeros and the filter's delay); when the queue runs dry, silence is played
// and the stream goes on where it stopped.
import { Converter, PCM_S16, PCM_S32, simd } from './roduvivir32.mjs';

// Full scale of each block type's samples, as the Web Audio API's floats.
const scaleOf = { Int16Array: 1 / 32768, Int32Array: 1 / 2147483648, Float32Array: 1 };

class Roduvivir32Processor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { rate, channels = 2 } = options.processorOptions ?? {};
    this.rate = rate;
    this.channels = channels;
    this.converter = null; // opened by the first block, in its sample type
    this.blockType = null;
    this.queue = []; // converted blocks, interleaved, in the format's type
    this.readAt = 0; // samples of queue[0] already played
    this.queuedFrames = 0;
    this.ending = false;
    this.port.onmessage = (event) => {
      try {
        this.handle(event.data);
      } catch (error) {
        this.port.postMessage({ type: 'error', message: `${error.name}: ${error.message}` });
      }
    };
  }

  handle(message) {
    switch (message.type) {
    case 'samples': this.push(message.samples, message.rate); break;
    case 'rate': this.retune(message.rate); break;
    case 'end': this.finish(); break;
    case 'reset': this.restart(); break;
    case 'ping': this.port.postMessage({ type: 'pong', id: message.id, queuedFrames: this.queuedFrames }); break;
    default: throw new TypeError(`unknown message type ${message.type}`);
    }
  }

  push(samples, rate) {
    const type = samples?.[Symbol.toStringTag];
    if (!(type in scaleOf))
      throw new TypeError('samples must be an Int16Array, Int32Array or Float32Array of interleaved frames');
    if (rate !== undefined && this.converter === null) this.rate = rate;
    if (this.converter === null) {
      this.converter = new Converter(this.rate, sampleRate, {
        channels: this.channels, format: type === 'Int16Array' ? PCM_S16 : PCM_S32 });
      this.blockType = type;
      const { path, latency, inRate, outRate } = this.converter;
      this.port.postMessage({ type: 'opened', path, latency, inRate, outRate, simd });
    } else if (type !== this.blockType) {
      throw new TypeError(`this stream is of ${this.blockType} blocks, not ${type}`);
    }
    if (rate !== undefined) this.retune(rate);
    this.enqueue(this.converter.process(samples));
    this.ending = false;
  }

  retune(rate) {
    if (this.converter === null) this.rate = rate;
    else this.converter.setInputRate(rate);
  }

  finish() {
    if (this.converter !== null) this.enqueue(this.converter.flush());
    this.ending = true;
  }

  restart() {
    this.queue = [];
    this.readAt = 0;
    this.queuedFrames = 0;
    this.ending = false;
    this.converter?.reset();
  }

  enqueue(block) {
    if (block.length === 0) return;
    this.queue.push(block);
    this.queuedFrames += block.length / this.channels;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    const channels = this.channels;
    let done = 0;
    while (done < frames && this.queue.length > 0) {
      const block = this.queue[0];
      const scale = scaleOf[block[Symbol.toStringTag]];
      const take = Math.min(frames - done, (block.length - this.readAt) / channels);
      for (let c = 0; c < out.length; ++c) {
        const dst = out[c];
        const from = c < channels ? c : channels - 1;
        for (let i = 0; i < take; ++i) dst[done + i] = block[this.readAt + i * channels + from] * scale;
      }
      done += take;
      this.readAt += take * channels;
      this.queuedFrames -= take;
      if (this.readAt === block.length) {
        this.queue.shift();
        this.readAt = 0;
      }
    }
    for (const dst of out) dst.fill(0, done);
    if (this.ending && this.queue.length === 0) {
      this.ending = false;
      this.port.postMessage({ type: 'ended' });
    }
    return true;
  }
}

registerProcessor('roduvivir32', Roduvivir32Processor);
