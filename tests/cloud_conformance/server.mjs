// Starts the local Supabase test server for one test file and stops it again.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const script = path.join(here, '..', 'cloud_server', 'server.py');

export async function startServer(extraArgs = []) {
  const child = spawn('/usr/bin/python3', [script, ...extraArgs], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const ready = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('cloud test server not ready within 60 s')), 60000);
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`cloud test server exited (${code})`)); });
    lines.once('line', (line) => { clearTimeout(timer); resolve(JSON.parse(line)); });
  });
  const server = {
    ...ready,
    async test(route, body, expectStatus = 200) {
      const res = await fetch(`${ready.url}/__test/${route}`, {
        method: 'POST',
        headers: { apikey: ready.service_key, 'Content-Type': 'application/json' },
        body: JSON.stringify(body ?? {}),
      });
      const text = await res.text();
      if (res.status !== expectStatus) throw new Error(`/__test/${route} answered ${res.status}: ${text}`);
      return text ? JSON.parse(text) : null;
    },
    createUser(email, password) { return this.test('users', password ? { email, password } : { email }); },
    mintSession(email, expiresIn = 3600) { return this.test('sessions', { email, expires_in: expiresIn }); },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();  // EOF: the server stops PostgreSQL and removes its folder
      await exited;
    },
  };
  return server;
}

// Resolves once pred() holds; rejects after the timeout.
export async function until(pred, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await pred())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
