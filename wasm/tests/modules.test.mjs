// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The package's two modules: Node and its workers pick the SIMD128 one, the
// documented switches force the scalar one, and the two give the same bytes
// on random full-scale streams through every kernel path.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

import { packagePath, roduvivir32 } from './support.mjs';
import { randomStreams } from './random_streams.mjs';

const streamsProgram = fileURLToPath(new URL('./random_streams.mjs', import.meta.url));

// A fresh Node process with the environment given (RODUVIVIR32_SCALAR
// otherwise unset); its stdout.
function node(args, env = {}) {
  const base = { ...process.env };
  delete base.RODUVIVIR32_SCALAR;
  const result = spawnSync(process.execPath, args, { env: { ...base, ...env }, maxBuffer: 1 << 28 });
  assert.equal(result.status, 0, String(result.stderr));
  return result.stdout;
}
const simdIn = (env, prelude = '') => String(node(['--input-type=module', '-e',
  `${prelude} const r = await import(${JSON.stringify(packagePath)}); console.log(r.simd);`], env)).trim();

test('Node picks the SIMD128 module, and the documented switches force the scalar one', () => {
  assert.equal(simdIn({}), 'true');
  assert.equal(simdIn({ RODUVIVIR32_SCALAR: '0' }), 'true');
  assert.equal(simdIn({ RODUVIVIR32_SCALAR: '' }), 'true');
  assert.equal(simdIn({ RODUVIVIR32_SCALAR: '1' }), 'false');
  assert.equal(simdIn({}, 'globalThis.RODUVIVIR32_SCALAR = true;'), 'false');
  // The global, where it is set, decides over the environment.
  assert.equal(simdIn({ RODUVIVIR32_SCALAR: '1' }, 'globalThis.RODUVIVIR32_SCALAR = false;'), 'true');
});

test('a worker thread picks its module as the main thread does', async () => {
  const worker = new Worker(`import(${JSON.stringify(packagePath)}).then((r) =>
    require('node:worker_threads').parentPort.postMessage(r.simd));`, { eval: true });
  const simd = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  await worker.terminate();
  assert.equal(simd, roduvivir32.simd);
});

test('the SIMD128 and the scalar module give the same bytes on random full-scale streams', () => {
  const scalar = node([streamsProgram], { RODUVIVIR32_SCALAR: '1' });
  const simd = node([streamsProgram], {});
  assert.ok(scalar.length > 1 << 20, 'the streams produce output');
  if (!simd.equals(scalar)) {
    let at = 0;
    while (simd[at] === scalar[at]) ++at;
    assert.fail(`the modules differ from byte ${at} of ${scalar.length}`);
  }
  // And this process's module, whichever it is, gives them too.
  assert.ok(randomStreams().equals(scalar));
});
