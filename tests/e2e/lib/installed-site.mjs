// A Talvo site installed from the build with `cmake --install` into a new
// temporary directory, served by one of the web servers an operator runs:
// lighttpd, Apache httpd with mod_cgid, or nginx with fcgiwrap, each with
// its configuration from web/servers/ on a free loopback port.
// startInstalledSite(server) returns the site; stop() ends the server, the
// chat views it left and removes the directory, also when the test process
// ends early. Run as root, Apache and nginx with fcgiwrap serve as
// www-data (Apache refuses root), which then owns the site's data.
import { spawn, execFileSync } from 'node:child_process';
import { openSync, closeSync, mkdtempSync, readFileSync, writeFileSync, readdirSync, readlinkSync, rmSync, chmodSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { endServer, freePort, waitForPort } from './server.mjs';

const sourceRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const running = new Map();  // site directory -> its server processes

process.on('exit', () => {
  for (const [dir, processes] of running) {
    for (const p of processes) signal(p, 'SIGKILL');
    killProgramsUnder(dir);
    rmSync(dir, { recursive: true, force: true });
  }
});

// A detached server (fcgiwrap and its workers) is signalled as its whole
// process group, which outlives the process that leads it.
const groupLeaders = new WeakSet();
function signal(p, name) {
  try {
    process.kill(groupLeaders.has(p) ? -p.pid : p.pid, name);
  } catch {
    // already gone
  }
}

async function endAll(processes) {
  for (const p of processes) {
    signal(p, 'SIGTERM');
    await endServer(p);
    signal(p, 'SIGKILL');
  }
}

// CGI programs still running from the site (chat views whose browsers are
// gone but have not written since).
function killProgramsUnder(dir) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`).startsWith(`${dir}/`)) process.kill(Number(entry), 'SIGKILL');
    } catch {
      // gone meanwhile, or not ours to see
    }
  }
}

const servingUser = () => {
  if (process.getuid() !== 0) return null;
  const id = (flag) => Number(execFileSync('id', [flag, 'www-data'], { encoding: 'utf8' }).trim());
  return { name: 'www-data', uid: id('-u'), gid: id('-g') };
};

// How each server is configured and started; `user` is null unless root.
const servers = {
  lighttpd: {
    template: 'lighttpd.conf.in',
    userLine: () => '',
    start: (conf) => [spawn('lighttpd', ['-D', '-f', conf], { stdio: ['ignore', 'inherit', 'inherit'] })],
  },
  apache2: {
    template: 'apache2.conf.in',
    userLine: (user) => (user ? `User ${user.name}\nGroup ${user.name}` : ''),
    start: (conf) => [spawn('apache2', ['-f', conf, '-DFOREGROUND'], { stdio: ['ignore', 'inherit', 'inherit'] })],
  },
  nginx: {
    template: 'nginx.conf.in',
    userLine: (user) => (user ? `user ${user.name};` : ''),
    start: (conf, run, user) => [
      startFcgiwrap(run, user),
      spawn('nginx', ['-p', `${run}/`, '-e', `${run}/error.log`, '-c', conf], { stdio: ['ignore', 'inherit', 'inherit'] }),
    ],
  },
};

// Every open chat view holds one fcgiwrap process for as long as it is
// open: enough are started for the views and the requests beside them.
// The workers are ended with it, as one process group; the programs'
// standard error goes to a log of the site.
function startFcgiwrap(run, user) {
  const log = openSync(`${run}/cgi-stderr.log`, 'a');
  const fcgiwrap = spawn('fcgiwrap', ['-c', '8', '-s', `unix:${run}/fcgiwrap.sock`], {
    stdio: ['ignore', 'ignore', log],
    detached: true,
    ...(user ? { uid: user.uid, gid: user.gid } : {}),
  });
  closeSync(log);
  groupLeaders.add(fcgiwrap);
  return fcgiwrap;
}

function install(dir) {
  const binDir = process.env.TALVO_BIN_DIR;
  if (!binDir) throw new Error('TALVO_BIN_DIR must name the build\'s bin directory (CTest sets it)');
  execFileSync('cmake', ['--install', dirname(binDir), '--prefix', dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return {
    cgi: join(dir, 'lib', 'talvo', 'cgi-bin'),
    www: join(dir, 'share', 'talvo', 'www'),
    data: join(dir, 'var', 'lib', 'talvo'),
    run: join(dir, 'run'),
  };
}

export async function startInstalledSite(serverName) {
  const server = servers[serverName];
  const dir = mkdtempSync(join(tmpdir(), 'tlv-'));
  chmodSync(dir, 0o755);
  running.set(dir, []);
  const paths = install(dir);
  mkdirSync(paths.run);
  const user = serverName === 'lighttpd' ? null : servingUser();
  if (user) {
    execFileSync('chown', ['-R', `${user.uid}:${user.gid}`, paths.data, join(paths.cgi, 'Temp'), paths.run]);
  }
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const conf = join(paths.run, serverName + '.conf');
    const text = readFileSync(join(sourceRoot, 'web', 'servers', server.template), 'utf8')
      .replaceAll('@PORT@', String(port)).replaceAll('@WWWDIR@', paths.www).replaceAll('@CGIDIR@', paths.cgi)
      .replaceAll('@RUN@', paths.run).replaceAll('@USER@', server.userLine(user));
    writeFileSync(conf, text);
    const processes = server.start(conf, paths.run, user);
    for (const p of processes) p.unref();
    running.set(dir, processes);
    try {
      await waitForPort(port, processes.at(-1));
    } catch (error) {
      await endAll(processes);
      if (attempt < 3) continue;  // another process took the port first
      throw new Error(`${error.message}\n${readLog(paths.run)}`);
    }
    return {
      url: `http://127.0.0.1:${port}/`,
      dir,
      paths,
      errors: () => readLog(paths.run),
      async stop() {
        killProgramsUnder(dir);
        await endAll(processes.reverse());
        killProgramsUnder(dir);
        rmSync(dir, { recursive: true, force: true });
        running.delete(dir);
      },
    };
  }
}

function readLog(run) {
  try {
    return readFileSync(join(run, 'error.log'), 'utf8');
  } catch {
    return '(no error log)';
  }
}
