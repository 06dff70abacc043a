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

// An ES module project and a CommonJS one, each under Node's own resolution
// (nodenext: the exports' import and require conditions) and the classic one
// (node: the types field).
const projects = [
  { type: 'module', file: 'usage.ts', module: 'nodenext', resolution: 'nodenext' },
  { type: 'commonjs', file: 'usage-cjs.ts', module: 'nodenext', resolution: 'nodenext' },
  { type: 'module', file: 'usage.ts', module: 'es2022', resolution: 'node' },
  { type: 'commonjs', file: 'usage-cjs.ts', module: 'commonjs', resolution: 'node' },
];

for (const project of projects) {
  const name = `the TypeScript declarations type the documented uses: ${project.type} project, ` +
    `module ${project.module}, ${project.resolution} resolution`;
  test(name, { skip: !tsc && 'tsc (node-typescript) is not installed' }, () => {
    withTempDir((dir) => {
      mkdirSync(join(dir, 'node_modules'));
      symlinkSync(packageDir, join(dir, 'node_modules', 'roduvivir32'));
      copyFileSync(fileURLToPath(new URL(`types/${project.file}`, import.meta.url)), join(dir, project.file));
      writeFileSync(join(dir, 'package.json'), JSON.stringify({ type: project.type }));
      const result = spawnSync('tsc', ['--noEmit', '--strict', '--target', 'es2022', '--module', project.module,
        '--moduleResolution', project.resolution, '--lib', 'es2022,dom', project.file],
      { cwd: dir, encoding: 'utf8' });
      assert.equal(result.status, 0, result.stdout + result.stderr);
    });
  });
}
