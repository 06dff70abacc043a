// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The TypeScript declarations: a program of the documented uses compiles
// against the package, strictly, and the misuses it marks are refused.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, symlinkSync, copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { withTempDir } from './support.mjs';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const tsc = spawnSync('tsc', ['--version']).status === 0;

test('the TypeScript declarations type the documented uses', { skip: !tsc && 'tsc (node-typescript) is not installed' }, () => {
  withTempDir((dir) => {
    mkdirSync(join(dir, 'node_modules'));
    symlinkSync(packageDir, join(dir, 'node_modules', 'roduvivir32'));
    copyFileSync(fileURLToPath(new URL('types/usage.ts', import.meta.url)), join(dir, 'usage.ts'));
    writeFileSync(join(dir, 'package.json'), '{"type": "module"}');
    const result = spawnSync('tsc', ['--noEmit', '--strict', '--target', 'es2022', '--module', 'nodenext',
      '--moduleResolution', 'nodenext', '--lib', 'es2022,dom', 'usage.ts'],
    { cwd: dir, encoding: 'utf8' });
    assert.equal(result.status, 0, result.stdout + result.stderr);
  });
});
