// Chat visitors for the browser tests: each in a browser context of his own
// (no member cookies: his chat name is his id), with every dialog he meets
// recorded; the frames of his chat window; and the chat views (vistel.cgi
// processes) that a site's server is running.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import net from 'node:net';

export async function newVisitor(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const visitor = { page, dialogs: [] };
  page.on('dialog', (d) => { visitor.dialogs.push(d.message()); d.dismiss().catch(() => {}); });
  return visitor;
}

export const messages = (v) => v.page.frameLocator('frame[name=msg]').locator('body');
export const input = (v) => v.page.frameLocator('frame[name=talk]');

export async function waitForText(v, text) {
  await messages(v).filter({ hasText: text }).waitFor({ timeout: 15000 });
}

// Makes a room through the room list's form; the maker enters it.
export async function makeRoom(site, v, roomName, chatName) {
  await v.page.goto(`${site.url}chat.cgi?menu=chat`);
  await v.page.click('input[value="새로운 방 만들기"]');
  await v.page.fill('input[name=roomname]', roomName);
  await v.page.fill('input[name=chatname]', chatName);
  await v.page.click('input[value="등 록"]');
  await v.page.waitForSelector('frameset', { state: 'attached' });
  await waitForText(v, `${chatName} 님이 대화에 참여합니다`);
}

// Joins the room through its link in the room list.
export async function joinRoom(site, v, roomName, chatName) {
  await v.page.goto(`${site.url}chat.cgi?menu=chat`);
  await v.page.click(`a:has-text("${roomName}")`);
  await v.page.fill('input[name=chatname]', chatName);
  await v.page.click('input[value="대화방 참여"]');
  await waitForText(v, `${chatName} 님이 대화에 참여합니다`);
}

export async function say(v, text, whisperTo = '') {
  const form = input(v);
  await form.locator('input[name=say]').waitFor();
  await form.locator('select[name=whisper]').selectOption(whisperTo);
  await form.locator('input[name=say]').fill(text);
  await Promise.all([
    v.page.waitForResponse((r) => r.url().includes('murmo.cgi') && r.request().method() === 'POST'),
    form.locator('input[name=say]').press('Enter'),
  ]);
}

// The process ids of the chat views that the site's server runs for the
// participant `userid` (ASCII), found by their working directory and query.
export function chatViews(site, userid) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readlinkSync(`/proc/${entry}/exe`).endsWith('/vistel.cgi')) continue;
      if (readlinkSync(`/proc/${entry}/cwd`) !== `${site.dir}/www`) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
      const query = env.find((e) => e.startsWith('QUERY_STRING=')) ?? '';
      if (new URLSearchParams(query.slice(13)).get('userid') === userid) pids.push(Number(entry));
    } catch {
      // the process ended while it was looked at
    }
  }
  return pids;
}

// Waits until `check()` is true, polling; false after `ms` milliseconds.
export async function eventually(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 200));
  }
  return check();
}

// Joins room `roomno` as `chatName` over plain HTTP; returns the cookie
// that the join hands over ("name=value").
export async function joinByRequest(site, roomno, chatName) {
  const response = await fetch(`${site.url}chat.cgi`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: `menu=chat&cmd=2&roomno=${roomno}&roompass=pass&chatname=${chatName}`,
  });
  await response.arrayBuffer();
  return (response.headers.get('set-cookie') ?? '').split(';')[0];
}

// Requests `path` with the cookie on a raw connection and hangs up once
// `ms` milliseconds have passed after the first bytes of the answer.
export function requestAndHangUp(site, path, cookie, ms) {
  const { port } = new URL(site.url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: ${cookie}\r\n\r\n`);
    });
    socket.once('data', () => setTimeout(() => { socket.destroy(); resolve(); }, ms));
    socket.once('error', reject);
  });
}
