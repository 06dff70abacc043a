// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Renders each case of /cases.json through the worklet in an
// OfflineAudioContext and posts the output, back as 16-bit samples, to
// /result/N and the worklet's `simd` to /simd/N (or the failure to
// /failure); a case with `scalar` forces the scalar module in its worklet's
// scope first. The page's own import of the package posts its `simd` to
// /page-simd.
async function post(path, body) {
  await fetch(path, { method: 'POST', body });
}

async function render({ channels, inRate, outRate, blocks, renderFrames, scalar }, input) {
  const context = new OfflineAudioContext(channels, renderFrames, outRate);
  if (scalar) await context.audioWorklet.addModule('/tests/browser/force-scalar.js');
  await context.audioWorklet.addModule('/dist/roduvivir32-worklet.js');
  const node = new AudioWorkletNode(context, 'roduvivir32', {
    numberOfInputs: 0, outputChannelCount: [channels],
    processorOptions: { rate: inRate, channels },
  });
  context.destination.channelInterpretation = 'discrete';
  node.connect(context.destination);
  const errors = [];
  let simd = null;
  const answered = new Promise((resolve) => {
    node.port.onmessage = ({ data }) => {
      if (data.type === 'error') errors.push(data.message);
      if (data.type === 'opened') simd = data.simd;
      if (data.type === 'pong') resolve();
    };
  });
  let at = 0;
  for (const { frames, rate } of blocks) {
    node.port.postMessage({ type: 'samples', samples: input.slice(at, at + frames * channels), rate });
    at += frames * channels;
  }
  // Every block is converted before the rendering starts, so that the
  // output does not depend on when the messages arrive.
  node.port.postMessage({ type: 'ping', id: 1 });
  await answered;
  if (errors.length > 0) throw new Error(errors.join('; '));
  const buffer = await context.startRendering();
  const out = new Int16Array(renderFrames * channels);
  for (let c = 0; c < channels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < renderFrames; ++i)
      out[i * channels + c] = Math.max(-32768, Math.min(32767, Math.round(data[i] * 32768)));
  }
  return { out, simd };
}

try {
  const page = await import('/dist/roduvivir32.mjs');
  await page.ready;
  await post('/page-simd', String(page.simd));
  const cases = await (await fetch('/cases.json')).json();
  for (const [index, c] of cases.entries()) {
    const input = new Int16Array(await (await fetch(`/input/${index}`)).arrayBuffer());
    const { out, simd } = await render(c, input);
    await post(`/simd/${index}`, String(simd));
    await post(`/result/${index}`, out);
  }
} catch (error) {
  await post('/failure', `${error.name}: ${error.message}\n${error.stack}`);
}
