// Chat rooms in a browser: visitors make and join a room through the room
// list, talk and whisper through the input frame, see each other's messages
// stream into their message frames, and leave back to the room list. A
// hostile visitor can neither run script through a page, nor act or listen
// for another participant, nor keep views alive by hanging up.
//
// The room and its first four participants are set up once; every test
// works with them (or with visitors of its own) without depending on what
// another test did, and no visitor may meet a dialog that a test does not
// expect.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { existsSync } from 'node:fs';
import { startSite } from './lib/server.mjs';
import { launchBrowser } from './lib/browser.mjs';
import {
  newVisitor, messages, input, waitForText, makeRoom, joinRoom, say, chatViews, eventually,
  joinByRequest, requestAndHangUp,
} from './lib/chat-room.mjs';

let site;
let browser;
const visitors = {};
const names = ['alice', 'bob', 'carol', '이수'];

before(async () => {
  site = await startSite();
  browser = await launchBrowser();
  visitors.alice = await newVisitor(browser);
  await makeRoom(site, visitors.alice, 'Hello room', 'alice');
  // "이수" holds the EUC-KR byte 0xC0, which the frame addresses carry URL-encoded.
  for (const name of names.slice(1)) {
    visitors[name] = await newVisitor(browser);
    await joinRoom(site, visitors[name], 'Hello room', name);
  }
});

after(async () => {
  for (const v of Object.values(visitors)) await v.page.context().close().catch(() => {});
  await browser?.close();
  await site?.stop();
});

afterEach(() => {
  for (const [name, v] of Object.entries(visitors)) assert.deepEqual(v.dialogs, [], `dialogs of ${name}`);
});

test('the maker and each joiner see the arrivals after their own', async () => {
  assert.equal(await visitors.alice.page.title(), 'Hello room');
  for (const name of names) await waitForText(visitors.alice, `${name} 님이 대화에 참여합니다`);
  await waitForText(visitors.bob, '이수 님이 대화에 참여합니다');
  const list = await newVisitor(browser);
  await list.page.goto(`${site.url}chat.cgi?menu=chat`);
  assert.match(await list.page.textContent('body'), /Hello room[\s\S]*\/ 10/);
  assert.deepEqual(list.dialogs, []);
  await list.page.context().close();
});

test('a message appears in every message frame', async () => {
  await say(visitors.alice, '안녕하세요 hello all');
  for (const name of names) await waitForText(visitors[name], 'alice: 안녕하세요 hello all');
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
  for (const name of names) {
    await waitForText(visitors[name], 'bob: <script>alert("owned")</script>');
    const frame = visitors[name].page.frame({ name: 'msg' });
    assert.equal(await frame.locator('img[src=x]').count(), 0);
  }
});

test('a message that spells the end marker keeps everyone in the room', async () => {
  await say(visitors.carol, 'bye %$#@!@#$% all');
  for (const name of names) await waitForText(visitors[name], 'carol: bye %$#@!@#$% all');
  await say(visitors.alice, 'still here');
  for (const name of names) await waitForText(visitors[name], 'alice: still here');
  for (const name of names) {
    assert.doesNotMatch(await messages(visitors[name]).textContent(), /대화방 연결을 종료합니다/);
  }
});

test('leaving shows the leave notice to the others and returns the leaver to the room list', async () => {
  const dave = await newVisitor(browser);
  visitors.dave = dave;
  await joinRoom(site, dave, 'Hello room', 'dave');
  await Promise.all([
    dave.page.waitForURL(/chat\.cgi\?menu=chat$/, { timeout: 15000 }),
    input(dave).locator('input[value="대화방 나감"]').click(),
  ]);
  await dave.page.waitForSelector('input[value="새로운 방 만들기"]');
  await waitForText(visitors.alice, 'dave 님이 대화방을 나갑니다');
  await waitForText(visitors.carol, 'dave 님이 대화방을 나갑니다');
  assert.doesNotMatch(await dave.page.textContent('body'), /dave/);
  if (process.env.TALVO_E2E_OUT) {
    await visitors.alice.page.screenshot({ path: join(process.env.TALVO_E2E_OUT, 'chat.png') });
  }
});

// A menu name of GBK text whose last lead byte would swallow the escaping
// backslash, were the page read as GBK rather than EUC-KR.
test('a hostile menu name runs no script in any chat program', async () => {
  const hostile = '%D6%D0%CE%C4%D6%D0%CE%C4%D6%22%29%3Balert(document.cookie)%3B%2F%2F';
  for (const program of ['chat.cgi', 'murmo.cgi', 'vistel.cgi']) {
    const url = `${site.url}${program}?menu=${hostile}&roomno=1&userid=a&chatname=a`;
    const v = await newVisitor(browser);
    await v.page.goto(`${site.url}index.html`);
    const response = await v.page.goto(url);
    assert.equal(response.headers()['content-type'], 'text/html; charset=euc-kr', program);
    assert.ok(await eventually(() => v.dialogs.length > 0, 5000), program);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(v.dialogs.length, 1, `${program}: ${v.dialogs}`);
    assert.match(v.dialogs[0], /"\);alert\(document\.cookie\);\/\/ 메뉴를 열 수 없습니다$/, program);
    await v.page.context().close();
    // Without script the page stays, to show how it was decoded.
    const still = await browser.newContext({ javaScriptEnabled: false });
    const page = await still.newPage();
    await page.goto(url);
    assert.equal(await page.evaluate(() => document.characterSet), 'EUC-KR', program);
    await still.close();
  }
});

// Ids are public: the whisper list shows them. A second browser that knows
// only those cannot post as alice, make her leave or listen to her.
test('another browser cannot post as, eject or listen to a participant', async () => {
  const intruder = await newVisitor(browser);
  const refused = '대화방 참여자임을 확인할 수 없습니다';
  const base = `${site.url}murmo.cgi?menu=chat&roomno=1&userid=alice&chatname=alice`;
  for (const url of [`${base}&cmd=0&say=forged+by+intruder`, `${base}&cmd=2`,
                     `${site.url}vistel.cgi?menu=chat&roomno=1&userid=alice`]) {
    intruder.dialogs.length = 0;
    await intruder.page.goto(url);
    assert.ok(await eventually(() => intruder.dialogs.length === 1, 5000), url);
    assert.equal(intruder.dialogs[0], refused, url);
  }
  await intruder.page.context().close();
  await say(visitors.bob, 'for alice only', 'alice');
  await waitForText(visitors.alice, 'bob: (귓속말)for alice only');
  assert.doesNotMatch(await messages(visitors.alice).textContent(), /forged by intruder/);
  assert.equal(chatViews(site, 'alice').length, 1);
});

test('a reloaded message frame keeps receiving and the old view is gone', async () => {
  const carol = visitors.carol;
  const [oldView] = chatViews(site, 'carol');
  assert.ok(oldView);
  await carol.page.frame({ name: 'msg' }).evaluate(() => location.reload());
  assert.ok(await eventually(() => {
    const views = chatViews(site, 'carol');
    return views.length === 1 && views[0] !== oldView;
  }, 10000), 'one new view');
  await say(visitors.alice, 'after the reload');
  await waitForText(carol, 'alice: after the reload');
  assert.ok(existsSync(join(site.dir, 'data', 'chat', 'room1', 'carol')));
});

test('views whose browsers hung up end within about twenty seconds', async () => {
  const ghosts = ['ghost1', 'ghost2', 'ghost3'];
  for (const ghost of ghosts) {
    const cookie = await joinByRequest(site, 1, ghost);
    assert.match(cookie, /^TalvoChat[0-9a-f]+=[0-9a-f]{32}$/);
    await requestAndHangUp(site, `/vistel.cgi?menu=chat&roomno=1&userid=${ghost}`, cookie, 300);
  }
  assert.ok(await eventually(() => ghosts.every((g) => chatViews(site, g).length === 0), 25000),
            'every abandoned view ended');
  for (const ghost of ghosts) assert.ok(!existsSync(join(site.dir, 'data', 'chat', 'room1', ghost)), ghost);
});

test('the diagnostic echo program is not served', async () => {
  const response = await fetch(`${site.url}qecho.cgi?x=1`, { headers: { cookie: 'UID=kim' } });
  assert.equal(response.status, 404);
  assert.doesNotMatch(await response.text(), /UID/);
});
