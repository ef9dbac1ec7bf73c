// A fresh Talvo site behind its own lighttpd, for one browser test file.
// startSite() lays the demo site out in a new temporary directory with
// web/layout-site.sh (programs linked from TALVO_BIN_DIR, the build's bin/),
// starts lighttpd on a free loopback port and returns the site; stop() ends
// the server and removes the directory. A server still running when the
// test process exits, however it exits, is stopped then.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const sourceRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const layoutScript = join(sourceRoot, 'web', 'layout-site.sh');
const running = new Map();  // server process -> site directory

// A test that fails before stop() must not leave a server or a directory:
// the server does not keep the test process alive, and is ended with it.
// A site stays in the running list until its directory is gone.
process.on('exit', () => {
  for (const [server, dir] of running) {
    server.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  }
});

// Ends the server and resolves once it has exited: SIGTERM first, SIGKILL
// when it is still there after the grace period. The process handle is
// referenced meanwhile, so that node waits for the exit instead of ending
// with the wait unfinished.
export function endServer(server, graceMs = 5000) {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  server.ref();
  return new Promise((resolve) => {
    const force = setTimeout(() => server.kill('SIGKILL'), graceMs);
    server.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    server.kill('SIGTERM');
  });
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(1));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export async function waitForPort(port, server, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (server.exitCode !== null) throw new Error(`${server.spawnfile} exited with status ${server.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => { socket.destroy(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${server.spawnfile} did not open port ${port}`);
}

// A site signs its member cookies with a member key only when memberKey is
// set; the other browser tests give the cookies of a member system that
// cannot sign, straight through the browser context.
export async function startSite({ memberKey = false } = {}) {
  const binDir = process.env.TALVO_BIN_DIR;
  if (!binDir || !existsSync(binDir)) {
    throw new Error('TALVO_BIN_DIR must name the build\'s bin directory (CTest sets it)');
  }
  const dir = mkdtempSync(join(tmpdir(), 'talvo-e2e-'));
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const layoutArgs = [binDir, dir, String(port), ...(memberKey ? [] : ['--no-member-key'])];
    execFileSync(layoutScript, layoutArgs, { stdio: ['ignore', 'ignore', 'inherit'] });
    const server = spawn('lighttpd', ['-D', '-f', join(dir, 'lighttpd.conf')],
                         { stdio: ['ignore', 'inherit', 'inherit'] });
    server.unref();
    running.set(server, dir);
    try {
      await waitForPort(port, server);
    } catch (error) {
      await endServer(server);
      running.delete(server);
      if (attempt < 3) continue;  // another process took the port first
      rmSync(dir, { recursive: true, force: true });
      throw error;
    }
    return {
      url: `http://127.0.0.1:${port}/`,
      port,
      dir,
      // Standard error of the CGI programs so far, for failure messages.
      cgiErrors: () => readFileSync(join(dir, 'run', 'cgi-stderr.log'), 'utf8'),
      async stop() {
        await endServer(server);
        rmSync(dir, { recursive: true, force: true });
        running.delete(server);
      },
    };
  }
}
