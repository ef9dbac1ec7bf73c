// Chat rooms in a browser: visitors make and join a room through the room
// list, talk and whisper through the input frame, see each other's messages
// stream into their message frames, and leave back to the room list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startSite } from './lib/server.mjs';
import { launchBrowser } from './lib/browser.mjs';

let site;
let browser;
const visitors = {};

before(async () => {
  site = await startSite();
  browser = await launchBrowser();
});

after(async () => {
  for (const v of Object.values(visitors)) await v.page.context().close().catch(() => {});
  await browser?.close();
  await site?.stop();
});

// A visitor in a browser context of his own (no cookies: his chat name is his id).
async function newVisitor(name) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('dialog', (d) => { visitors[name].alerts.push(d.message()); d.dismiss(); });
  visitors[name] = { page, alerts: [] };
  return visitors[name];
}

const messages = (v) => v.page.frameLocator('frame[name=msg]').locator('body');
const input = (v) => v.page.frameLocator('frame[name=talk]');

async function waitForText(v, text) {
  await messages(v).filter({ hasText: text }).waitFor({ timeout: 15000 });
}

async function say(v, text, whisperTo = '') {
  const form = input(v);
  await form.locator('input[name=say]').waitFor();
  await form.locator('select[name=whisper]').selectOption(whisperTo);
  await form.locator('input[name=say]').fill(text);
  await Promise.all([
    v.page.waitForResponse((r) => r.url().includes('murmo.cgi') && r.request().method() === 'POST'),
    form.locator('input[name=say]').press('Enter'),
  ]);
}

test('a visitor makes a room from the room list and sees his join notice', async () => {
  const alice = await newVisitor('alice');
  await alice.page.goto(`${site.url}chat.cgi?menu=chat`);
  await alice.page.click('input[value="새로운 방 만들기"]');
  await alice.page.fill('input[name=roomname]', 'Hello room');
  await alice.page.fill('input[name=chatname]', 'alice');
  await alice.page.click('input[value="등 록"]');
  await alice.page.waitForSelector('frameset', { state: 'attached' });
  assert.equal(await alice.page.title(), 'Hello room');
  await waitForText(alice, 'alice 님이 대화에 참여합니다');
});

test('two more visitors join through the room list and everyone sees them arrive', async () => {
  // "이수" holds the EUC-KR byte 0xC0, which the frame addresses carry URL-encoded.
  for (const name of ['bob', 'carol', '이수']) {
    const v = await newVisitor(name);
    await v.page.goto(`${site.url}chat.cgi?menu=chat`);
    await v.page.click('a:has-text("Hello room")');
    await v.page.fill('input[name=chatname]', name);
    await v.page.click('input[value="대화방 참여"]');
    await waitForText(v, `${name} 님이 대화에 참여합니다`);
    await waitForText(visitors.alice, `${name} 님이 대화에 참여합니다`);
  }
  const list = await browser.newPage();
  await list.goto(`${site.url}chat.cgi?menu=chat`);
  assert.match(await list.textContent('body'), /4 \/ 10/);
  await list.close();
});

test('a message appears in every message frame', async () => {
  await say(visitors.alice, '안녕하세요 hello all');
  for (const name of ['alice', 'bob', 'carol', '이수']) await waitForText(visitors[name], 'alice: 안녕하세요 hello all');
});

test('a whisper reaches its target and its sender only', async () => {
  await say(visitors.alice, 'just for bob', 'bob');
  await waitForText(visitors.bob, 'alice: (귓속말)just for bob');
  await waitForText(visitors.alice, 'alice: (귓속말)just for bob');
  await say(visitors.alice, 'after the whisper');
  await waitForText(visitors.carol, 'alice: after the whisper');
  assert.doesNotMatch(await messages(visitors.carol).textContent(), /just for bob/);
});

test('script in a message shows as text and runs nowhere', async () => {
  const hostile = '<script>alert("owned")</script><img src=x onerror="alert(1)">';
  await say(visitors.bob, hostile);
  for (const name of ['alice', 'bob', 'carol']) {
    await waitForText(visitors[name], 'bob: <script>alert("owned")</script>');
    const frame = visitors[name].page.frame({ name: 'msg' });
    assert.equal(await frame.locator('img[src=x]').count(), 0);
    assert.deepEqual(visitors[name].alerts, []);
  }
});

test('leaving shows the leave notice to the others and returns the leaver to the room list', async () => {
  const bob = visitors.bob;
  await Promise.all([
    bob.page.waitForURL(/chat\.cgi\?menu=chat$/, { timeout: 15000 }),
    input(bob).locator('input[value="대화방 나감"]').click(),
  ]);
  await bob.page.waitForSelector('input[value="새로운 방 만들기"]');
  await waitForText(visitors.alice, 'bob 님이 대화방을 나갑니다');
  await waitForText(visitors.carol, 'bob 님이 대화방을 나갑니다');
  assert.match(await bob.page.textContent('body'), /3 \/ 10/);
  if (process.env.TALVO_E2E_OUT) {
    await visitors.alice.page.screenshot({ path: join(process.env.TALVO_E2E_OUT, 'chat.png') });
  }
});
