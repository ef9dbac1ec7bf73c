// The chat on two web servers of one site whose main directory is on a
// shared volume: named pipes carry data only between processes of one
// machine, so each server keeps its chat rooms on its own disk. Visitors of
// one server meet in its rooms and see each other's messages; each server
// lists only its own rooms. SCALE_URL_A and SCALE_URL_B name the servers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../e2e/lib/browser.mjs';
import { newVisitor, makeRoom, joinRoom, say, waitForText } from '../e2e/lib/chat-room.mjs';

const servers = { a: { url: process.env.SCALE_URL_A }, b: { url: process.env.SCALE_URL_B } };
let browser;
const visitors = [];

before(async () => {
  assert.ok(servers.a.url && servers.b.url, 'SCALE_URL_A and SCALE_URL_B must name the servers');
  browser = await launchBrowser();
});

after(async () => {
  for (const v of visitors) await v.page.context().close().catch(() => {});
  await browser?.close();
});

async function visitor() {
  const v = await newVisitor(browser);
  visitors.push(v);
  return v;
}

test('visitors of one server talk in its room, on each server', async () => {
  for (const [name, server] of Object.entries(servers)) {
    const maker = await visitor();
    const joiner = await visitor();
    await makeRoom(server, maker, `Room ${name}`, `maker${name}`);
    await joinRoom(server, joiner, `Room ${name}`, `joiner${name}`);
    await say(joiner, `hello on ${name}`);
    await waitForText(maker, `hello on ${name}`);
    await say(maker, `answer on ${name}`);
    await waitForText(joiner, `answer on ${name}`);
    assert.deepEqual([...maker.dialogs, ...joiner.dialogs], []);
  }
});

test('each server lists its own rooms only', async () => {
  const v = await visitor();
  for (const [name, other] of [['a', 'b'], ['b', 'a']]) {
    await v.page.goto(`${servers[name].url}chat.cgi?menu=chat`);
    const list = await v.page.textContent('body');
    assert.match(list, new RegExp(`Room ${name}`));
    assert.doesNotMatch(list, new RegExp(`Room ${other}`));
  }
});
