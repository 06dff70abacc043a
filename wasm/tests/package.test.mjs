// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The packed tarball installs offline into an empty folder, and both entry
// points and the worklet's path work from there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { withTempDir } from './support.mjs';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const { version } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
const npm = spawnSync('npm', ['--version']).status === 0;

function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}

test('npm pack gives a tarball that installs offline and imports through require and import',
  { skip: !npm && 'npm is not installed' }, () => {
    withTempDir((dir) => {
      // A cache of its own, so that the test neither reads nor fills the user's.
      const npmArgs = ['--cache', join(dir, 'npm-cache'), '--no-audit', '--no-fund', '--no-update-notifier'];
      run('npm', ['pack', packageDir, '--pack-destination', dir, ...npmArgs], dir);
      const tarball = readdirSync(dir).find((f) => /^roduvivir32-.*\.tgz$/.test(f));
      assert.ok(tarball, 'npm pack made no tarball');
      const app = join(dir, 'app');
      run('mkdir', [app], dir);
      writeFileSync(join(app, 'package.json'), '{"name": "app", "private": true}');
      run('npm', ['install', '--offline', join(dir, tarball), ...npmArgs], app);

      const check = 'const x = new Int16Array(441).fill(1000);' +
        'const y = r.resample(x, 44100, 48000);' +
        'const c = new r.Converter(44100, 48000); c.process(x); c.free();' +
        'console.log(y.constructor.name, y.length, r.version);';
      const required = run('node', ['-e', `const r = require('roduvivir32'); ${check}`], app);
      const imported = run('node', ['--input-type=module', '-e',
        `import * as r from 'roduvivir32'; await r.ready; ${check}`], app);
      assert.equal(required.trim(), `Int16Array 480 ${version}`);
      assert.equal(imported, required);
      const worklet = run('node', ['--input-type=module', '-e',
        "console.log(import.meta.resolve('roduvivir32/worklet'))"], app);
      assert.match(worklet, /node_modules\/roduvivir32\/dist\/roduvivir32-worklet\.js/);
      // Only what a user needs is packed.
      const listed = run('tar', ['tzf', join(dir, tarball)], dir).trim().split('\n').sort();
      assert.deepEqual(listed, ['package/LICENSE', 'package/README.md',
        'package/dist/roduvivir32-worklet.js', 'package/dist/roduvivir32.cjs',
        'package/dist/roduvivir32.d.cts', 'package/dist/roduvivir32.d.ts',
        'package/dist/roduvivir32.mjs', 'package/dist/wasm_example.png', 'package/package.json']);
      // The README's links and pictures that name no address lead to files
      // of the installed package.
      const installed = join(app, 'node_modules', 'roduvivir32');
      const readme = readFileSync(join(installed, 'README.md'), 'utf8');
      const targets = [...readme.matchAll(/\]\(([^)#\s]+)[^)]*\)/g)].map((m) => m[1])
        .filter((target) => !/^[a-z]+:/.test(target));
      assert.ok(targets.length > 0, 'the README links nothing of its own');
      for (const target of targets)
        assert.ok(existsSync(join(installed, target)), `the README links ${target}, which is not in the package`);
    });
  });
