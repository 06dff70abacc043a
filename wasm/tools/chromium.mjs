// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Debian's chromium, headless, as the browser test and the screenshot run
// it: a fresh profile, nothing fetched from outside, and the sandbox left
// on except as root (where chromium refuses to start with it).
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const chromiumFound = spawnSync('sh', ['-c', 'command -v chromium'], { stdio: 'ignore' }).status === 0;

// Starts chromium on url with the extra arguments; returns the process and
// a stop() that ends it (its whole process group, which it started) and
// removes its profile. keepRunning: until stop(), not only until the page
// has loaded (or a screenshot is taken).
export function launch(url, extra = [], { keepRunning = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'roduvivir32-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), ...extra, url];
  // Headless chromium quits once a page has loaded unless a DevTools client
  // may still come: a DevTools port on the loopback address (left unused)
  // keeps it running until stop().
  const devtools = keepRunning ? ['--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0'] : [];
  const child = spawn('chromium', [...devtools, ...args],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (data) => { log = (log + data).slice(-20000); });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    }
    rmSync(profile, { recursive: true, force: true });
  };
  return { child, exited, stop, log: () => log };
}
