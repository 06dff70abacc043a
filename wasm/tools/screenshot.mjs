// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Takes the screenshot of the example page that the docs show, once the page
// has rendered its preview through the worklet:
//
//   node wasm/tools/screenshot.mjs OUT.png     (after sh wasm/build.sh)
//
// It drives headless chromium through the DevTools protocol, over Node's
// WebSocket client (behind a flag in Node 20, which this script sets).
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

if (typeof WebSocket === 'undefined') {
  const again = spawnSync(process.execPath, ['--experimental-websocket', '--no-warnings',
    fileURLToPath(import.meta.url), ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(again.status ?? 1);
}

const { launch } = await import('./chromium.mjs');
const { serve } = await import('./serve.mjs');
const out = resolve(process.argv[2] ?? 'wasm-example.png');
const server = await serve(fileURLToPath(new URL('..', import.meta.url)));
const browser = launch('about:blank', ['--hide-scrollbars']);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  let endpoint = null;
  for (let i = 0; i < 100 && !endpoint; ++i, await sleep(100))
    endpoint = /DevTools listening on (ws:\/\/\S+)/.exec(browser.log())?.[1];
  if (!endpoint) throw new Error(`chromium did not start: ${browser.log()}`);
  const socket = new WebSocket(endpoint);
  await new Promise((ok, fail) => { socket.onopen = ok; socket.onerror = fail; });
  let next = 0;
  const pending = new Map();
  socket.onmessage = ({ data }) => {
    const message = JSON.parse(data);
    if (pending.has(message.id)) {
      pending.get(message.id)(message);
      pending.delete(message.id);
    }
  };
  const call = (method, params = {}, sessionId = undefined) => new Promise((ok, fail) => {
    const id = ++next;
    pending.set(id, (m) => (m.error ? fail(new Error(`${method}: ${m.error.message}`)) : ok(m.result)));
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  const { targetId } = await call('Target.createTarget', { url: `${server.url}/example/` });
  const { sessionId } = await call('Target.attachToTarget', { targetId, flatten: true });
  let text = '';
  for (let i = 0; i < 200 && !/^(Ready|The worklet)/.test(text); ++i, await sleep(100)) {
    const { result } = await call('Runtime.evaluate', {
      expression: "document.getElementById('status')?.textContent ?? ''", returnByValue: true }, sessionId);
    text = result.value;
  }
  if (!text.startsWith('Ready')) throw new Error(`the page did not get ready: ${text}`);
  await call('Emulation.setDeviceMetricsOverride', { width: 1000, height: 790, deviceScaleFactor: 1, mobile: false }, sessionId);
  const { data } = await call('Page.captureScreenshot', { format: 'png' }, sessionId);
  writeFileSync(out, Buffer.from(data, 'base64'));
  socket.close();
  console.log(`wrote ${out}: ${text}`);
} finally {
  await browser.stop();
  await server.close();
}
