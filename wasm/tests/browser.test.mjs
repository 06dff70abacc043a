// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A real browser: headless chromium renders the worklet in an
// OfflineAudioContext from a page on the loopback address, and its output,
// back in 16 bits, is the library's for the same blocks and rate changes,
// from the SIMD128 module and from the scalar one alike; the page's main
// thread picks the SIMD128 module too.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromiumFound, launch } from '../tools/chromium.mjs';
import { serve } from '../tools/serve.mjs';
import { asInt16, bytesOf, needsReference, referenceOutput, signal } from './support.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));

// Stereo 22050 Hz to 48000 Hz with a glide to 24000 Hz in the middle, and
// six channels (the multichannel wrapper) from 44100 Hz to 32000 Hz.
// Each also with the scalar module forced in the worklet's scope.
const streams = [
  { channels: 2, inRate: 22050, outRate: 48000, blocks: [{ frames: 11025 }, { frames: 1000 }, { frames: 10000, rate: 24000 }], renderFrames: 40000 },
  { channels: 6, inRate: 44100, outRate: 32000, blocks: [{ frames: 4410 }, { frames: 2000 }], renderFrames: 4000 },
];
const cases = [false, true].flatMap((scalar) => streams.map((s) => ({ ...s, scalar })));

test('the worklet in headless chromium renders the library\'s samples',
  { skip: (!chromiumFound && 'chromium is not installed') || needsReference, timeout: 120000 }, async () => {
    const inputs = cases.map((c, i) => asInt16(signal(c.blocks.reduce((n, b) => n + b.frames, 0), c.channels, 11 + i % streams.length)));
    const results = new Map();
    const simd = new Map();
    let pageSimd = null;
    let failed = null;
    let finish;
    const finished = new Promise((resolve) => { finish = resolve; });
    const routes = { '/cases.json': () => ({ type: 'application/json', body: JSON.stringify(cases) }),
      '/failure': (request, body) => { failed = String(body); finish(); },
      '/page-simd': (request, body) => { pageSimd = String(body); } };
    cases.forEach((c, i) => {
      routes[`/input/${i}`] = () => ({ type: 'application/octet-stream', body: bytesOf(inputs[i]) });
      routes[`/simd/${i}`] = (request, body) => { simd.set(i, String(body)); };
      routes[`/result/${i}`] = (request, body) => {
        results.set(i, body);
        if (results.size === cases.length) finish();
      };
    });
    const server = await serve(root, { routes });
    const browser = launch(`${server.url}/tests/browser/`);
    try {
      const early = browser.exited.then((code) => `chromium exited (${code}) before the page was done: ${browser.log()}`);
      failed = await Promise.race([finished.then(() => failed), early]);
    } finally {
      await browser.stop();
      await server.close();
    }
    assert.equal(failed, null);
    assert.equal(pageSimd, 'true', 'the page\'s main thread runs the SIMD128 module');
    cases.forEach((c, i) => {
      assert.equal(simd.get(i), String(!c.scalar), `case ${i}: the worklet runs the module asked for`);
      const steps = c.blocks.flatMap(({ frames, rate }) => [...(rate ? [`r${rate}`] : []), `p${frames}`]);
      const want = referenceOutput(inputs[i], 0, c.channels, c.inRate, c.outRate, steps);
      assert.ok(want.length >= c.renderFrames * c.channels * 2, 'the reference is long enough');
      assert.deepEqual(results.get(i), want.subarray(0, c.renderFrames * c.channels * 2), `case ${i}`);
    });
  });
