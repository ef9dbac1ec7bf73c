// Another web site for the browser tests: a second lighttpd on its own
// loopback port serving a few static pages. The browser reaches it as
// "localhost", a different host from the Talvo site's "127.0.0.1", so its
// pages are another site's pages to the browser (Sec-Fetch-Site: cross-site).
// startOtherSite() returns { url, stop }; the directory goes with stop().
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { endServer, freePort, waitForPort } from './server.mjs';

// pages: file name -> HTML text.
export async function startOtherSite(pages) {
  const dir = mkdtempSync(join(tmpdir(), 'talvo-other-'));
  for (const [name, html] of Object.entries(pages)) writeFileSync(join(dir, name), html);
  const port = await freePort();
  writeFileSync(join(dir, 'lighttpd.conf'), [
    `server.bind = "127.0.0.1"`,
    `server.port = ${port}`,
    `server.document-root = "${dir}"`,
    `server.errorlog = "${dir}/error.log"`,
    `mimetype.assign = ( ".html" => "text/html" )`,
    '',
  ].join('\n'));
  const server = spawn('lighttpd', ['-D', '-f', join(dir, 'lighttpd.conf')], { stdio: ['ignore', 'inherit', 'inherit'] });
  server.unref();
  const stop = async () => {
    await endServer(server);
    rmSync(dir, { recursive: true, force: true });
  };
  process.on('exit', () => {
    server.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  });
  try {
    await waitForPort(port, server);
  } catch (error) {
    await stop();
    throw error;
  }
  return { url: `http://localhost:${port}/`, stop };
}
