// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The example page: reads a WAV file (or makes one), streams it in blocks to
// the roduvivir32 worklet at the rate the slider says, and draws what the
// worklet gives for its first 40 ms, rendered offline.
const workletUrl = new URL('../dist/roduvivir32-worklet.js', import.meta.url);
const $ = (id) => document.getElementById(id);
const status = (text) => { $('status').textContent = text; };

// A 16-bit PCM WAV file as { rate, channels, samples } (interleaved Int16Array).
function parseWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('not a WAV file');
  let format = null;
  for (let at = 12; at + 8 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') {
      format = { code: view.getUint16(at + 8, true), channels: view.getUint16(at + 10, true),
        rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true) };
    } else if (tag(at) === 'data' && format) {
      if ((format.code !== 1 && format.code !== 0xfffe) || format.bits !== 16)
        throw new Error(`only 16-bit PCM WAV files are played here, not ${format.bits}-bit format ${format.code}`);
      const frames = Math.floor(Math.min(size, bytes.length - at - 8) / (2 * format.channels));
      const samples = new Int16Array(frames * format.channels);
      for (let i = 0; i < samples.length; ++i) samples[i] = view.getInt16(at + 8 + 2 * i, true);
      return { rate: format.rate, channels: format.channels, samples };
    }
  }
  throw new Error('the WAV file has no PCM data');
}

// The built-in file: 6 s of a stereo arpeggio at 22050 Hz, as WAV bytes.
function builtInWav() {
  const rate = 22050, frames = rate * 6, channels = 2;
  const bytes = new Uint8Array(44 + frames * channels * 2);
  const view = new DataView(bytes.buffer);
  const put = (at, text) => [...text].forEach((ch, i) => { bytes[at + i] = ch.charCodeAt(0); });
  put(0, 'RIFF'); view.setUint32(4, bytes.length - 8, true); put(8, 'WAVEfmt ');
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * channels * 2, true);
  view.setUint16(32, channels * 2, true); view.setUint16(34, 16, true);
  put(36, 'data'); view.setUint32(40, frames * channels * 2, true);
  const notes = [261.63, 329.63, 392.0, 523.25, 392.0, 329.63];
  for (let i = 0; i < frames; ++i) {
    const t = i / rate, note = notes[Math.floor(t * 4) % notes.length];
    const envelope = Math.exp(-6 * ((t * 4) % 1));
    const left = Math.sin(2 * Math.PI * note * t) + 0.3 * Math.sin(4 * Math.PI * note * t);
    const right = Math.sin(2 * Math.PI * note * 1.5 * t);
    view.setInt16(44 + 4 * i, Math.round(9000 * envelope * left), true);
    view.setInt16(46 + 4 * i, Math.round(7000 * envelope * right), true);
  }
  return bytes;
}

function draw(canvas, samples, channels, frames) {
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, canvas.width, canvas.height);
  ['#1f77b4', '#d95f02', '#1b9e77', '#7570b3', '#e7298a', '#66a61e', '#e6ab02', '#a6761d'].slice(0, channels).forEach((color, c) => {
    g.strokeStyle = color;
    g.beginPath();
    for (let i = 0; i < frames; ++i) {
      const x = (i / (frames - 1)) * canvas.width;
      const y = canvas.height / 2 - (samples[i * channels + c] / 32768) * (canvas.height / 2) * 2.5;
      i === 0 ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.stroke();
  });
}

function makeNode(context, wav, rate) {
  const node = new AudioWorkletNode(context, 'roduvivir32', {
    numberOfInputs: 0, outputChannelCount: [wav.channels],
    processorOptions: { rate, channels: wav.channels },
  });
  node.connect(context.destination);
  return node;
}

// The worklet's output for the first 40 ms of the file (after the
// converter's latency), rendered offline at the output rate.
async function preview(wav, outRate) {
  const context = new OfflineAudioContext(wav.channels, Math.round(outRate * 0.1), outRate);
  await context.audioWorklet.addModule(workletUrl);
  const node = makeNode(context, wav, wav.rate);
  const opened = new Promise((resolve) => { node.port.onmessage = ({ data }) => data.type === 'opened' && resolve(data); });
  node.port.postMessage({ type: 'samples', samples: wav.samples.subarray(0, Math.round(wav.rate * 0.1) * wav.channels) });
  const info = await opened;
  const buffer = await context.startRendering();
  const frames = Math.round(outRate * 0.04);
  const out = new Int16Array(frames * wav.channels);
  for (let c = 0; c < wav.channels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < frames; ++i) out[i * wav.channels + c] = Math.round(data[info.latency + i] * 32768);
  }
  draw($('input'), wav.samples, wav.channels, Math.round(wav.rate * 0.04));
  draw($('output'), out, wav.channels, frames);
  return info;
}

// Live playback: blocks of 50 ms posted a little ahead of the playback.
let playing = null;
async function play(wav) {
  stop();
  const context = new AudioContext();
  await context.audioWorklet.addModule(workletUrl);
  const node = makeNode(context, wav, Number($('rate').value));
  node.port.onmessage = ({ data }) => {
    if (data.type === 'opened') status(`Playing ${wav.channels} channel(s) through the ${data.path} path, ${data.inRate} Hz to ${data.outRate} Hz, latency ${data.latency} frames.`);
    if (data.type === 'error') status(`The worklet refused: ${data.message}`);
    if (data.type === 'ended') { status('Played to the end.'); stop(); }
  };
  const block = Math.round(wav.rate * 0.05);
  let at = 0, sent = 0; // frames of the file posted, and seconds of source time
  const timer = setInterval(() => {
    while (at < wav.samples.length / wav.channels && sent < context.currentTime + 0.3) {
      const rate = Number($('rate').value);
      const frames = Math.min(block, wav.samples.length / wav.channels - at);
      node.port.postMessage({ type: 'samples', samples: wav.samples.slice(at * wav.channels, (at + frames) * wav.channels), rate });
      at += frames;
      sent += frames / rate;
      if (at * wav.channels >= wav.samples.length) node.port.postMessage({ type: 'end' });
    }
  }, 25);
  playing = { context, timer };
}

function stop() {
  if (!playing) return;
  clearInterval(playing.timer);
  playing.context.close();
  playing = null;
}

const builtIn = parseWav(builtInWav());
$('rate').addEventListener('input', () => { $('rate-value').textContent = `${$('rate').value} Hz`; });
$('play').addEventListener('click', () => { $('rate').value = builtIn.rate; $('rate-value').textContent = `${builtIn.rate} Hz`; play(builtIn); });
$('stop').addEventListener('click', () => { stop(); status('Stopped.'); });
$('file').addEventListener('change', async () => {
  try {
    const wav = parseWav(new Uint8Array(await $('file').files[0].arrayBuffer()));
    $('rate').value = wav.rate;
    $('rate-value').textContent = `${wav.rate} Hz`;
    await preview(wav, new AudioContext().sampleRate);
    play(wav);
  } catch (error) {
    status(`${error.message}`);
  }
});

try {
  const outRate = 48000;
  $('out-rate').textContent = outRate;
  const info = await preview(builtIn, outRate);
  status(`Ready: the built-in file converts ${info.inRate} Hz to ${info.outRate} Hz through the ${info.path} path (latency ${info.latency} frames).`);
} catch (error) {
  status(`The worklet could not run here: ${error.message}`);
}
