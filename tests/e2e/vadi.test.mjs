// The file-archive board in a browser, two visitors: a guest and a member
// known by his cookies. A post with an attached file is written, listed
// first, read and downloaded byte for byte; a reply lands above its thread's
// first post; a post is edited with its password and deleted through the
// confirmation; the search finds posts by title and by date; hostile HTML in
// a body and a title runs nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startSite } from './lib/server.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { Visitors } from './lib/visitors.mjs';

let site;
let browser;
let visitors;
const board = () => `${site.url}vadi.cgi?menu=pds`;
const attachment = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 37) % 256));

before(async () => {
  site = await startSite();
  browser = await launchBrowser();
  visitors = new Visitors(browser, site.url);
});

after(async () => {
  await visitors?.closeAll();
  await browser?.close();
  await site?.stop();
});

const newVisitor = (name, cookies) => visitors.add(name, cookies);

// The list's rows as [position, title] from the newest page.
async function listRows(page) {
  await page.goto(board());
  return page.$$eval('a[href*="cmd=2&code="]', (links) => links.map((a) => a.textContent.replace(/\u00a0/g, ' ').trim()));
}

async function submitForm(page, fields, file) {
  for (const [name, value] of Object.entries(fields)) await page.fill(`[name=${name}]`, value);
  if (file) await page.setInputFiles('input[name=upfile]', file);
  await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);
}

async function openPost(page, title) {
  await page.goto(board());
  await Promise.all([page.waitForURL(/cmd=2&code=/), page.click(`a:has-text("${title}")`)]);
}

test('a guest writes a post with a file; it is listed first, read and downloaded', async () => {
  const guest = await newVisitor('guest');
  const { page } = guest;
  await page.goto(`${board()}&cmd=7`);
  await submitForm(page, { uname: 'Guest Kim', pass: 'pw1', title: 'Older thread', doc: 'An older post.' });
  await page.goto(`${board()}&cmd=7`);
  await submitForm(page, { uname: 'Guest Kim', pass: 'pw1', title: 'File post', doc: 'The file is attached.' },
                   { name: 'data.bin', mimeType: 'application/octet-stream', buffer: attachment });
  assert.deepEqual((await listRows(page)).slice(0, 2), ['File post', 'Older thread']);

  await openPost(page, 'File post');
  assert.match(await page.textContent('body'), /The file is attached\./);
  assert.match(await page.textContent('body'), /조회 : 1/);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('a:has-text("자료받기")')]);
  assert.equal(download.suggestedFilename(), 'data.bin');
  assert.deepEqual(await readFile(await download.path()), attachment);
});

test('a member replies; the reply stands above its thread\'s first post', async () => {
  const member = await newVisitor('member', [['UID', 'lee'], ['UNAME', 'Lee'], ['UEMAIL', 'lee@example.com'], ['ULEVEL', '3']]);
  const { page } = member;
  await page.goto(board());
  await Promise.all([page.waitForURL(/cmd=2&code=/), page.click('a:has-text("Older thread")')]);
  await Promise.all([page.waitForURL(/cmd=5&code=/), page.click('img[alt="답장쓰기"]')]);
  assert.equal(await page.inputValue('[name=uname]'), 'Lee');
  assert.match(await page.inputValue('[name=doc]'), /^> An older post\./);
  await submitForm(page, { doc: 'A reply from a member.' });
  assert.deepEqual((await listRows(page)).slice(0, 3), ['File post', '☞ Older thread', 'Older thread']);
});

test('the guest edits his post with its password and deletes one through the confirmation', async () => {
  const { page, dialogs } = visitors.byName.guest;
  await openPost(page, 'File post');
  await Promise.all([page.waitForURL(/cmd=3/), page.click('a:has-text("[수정]")')]);
  await page.fill('input[name=pass]', 'pw1');
  await Promise.all([page.waitForSelector('textarea[name=doc]'), page.click('input[type=submit]')]);
  assert.equal(await page.inputValue('[name=title]'), 'File post');
  await submitForm(page, { title: 'File post, edited' });
  assert.equal((await listRows(page))[0], 'File post, edited');

  await openPost(page, 'File post, edited');
  await Promise.all([page.waitForURL(/cmd=9/), page.click('a:has-text("[삭제]")')]);
  assert.deepEqual(dialogs, ['이 자료를 삭제할까요?']);
  await page.fill('input[name=pass]', 'pw1');
  await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);
  const rows = await listRows(page);
  assert.ok(!rows.includes('File post, edited'), rows.join(' | '));
  assert.ok(rows.includes('Older thread'));
});

test('the search finds posts by title and by date', async () => {
  const { page } = visitors.byName.member;
  const search = async (stag, word) => {
    await page.goto(`${board()}&cmd=11`);
    await page.selectOption('select[name=stag]', stag);
    await page.fill('input[name=skey]', word);
    await Promise.all([page.waitForURL(/cmd=12/), page.click('input[type=submit]')]);
    return page.$$eval('a[href*="cmd=2&code="]', (links) => links.map((a) => a.textContent.replace(/\u00a0/g, ' ').trim()));
  };
  assert.deepEqual(await search('0', 'Older'), ['☞ Older thread', 'Older thread']);
  assert.deepEqual(await search('0', 'absent'), []);
  // The programs run in the site's time zone (Asia/Seoul).
  const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Seoul', year: 'numeric', month: '2-digit', day: '2-digit' })
    .format(new Date()).replace(/-/g, '');
  assert.deepEqual((await search('3', today)).length, 2);
  assert.deepEqual(await search('3', '19990101'), []);
});

test('hostile HTML in a body and a title runs nothing', async () => {
  const { page, dialogs } = visitors.byName.member;
  dialogs.length = 0;
  await page.goto(`${board()}&cmd=7`);
  await submitForm(page, {
    title: '<script>alert(3)</script>title',
    doc: '<img src=x onerror=alert(1)><script>alert(2)</script><b>bold</b>',
  });
  assert.equal((await listRows(page))[0], '<script>alert(3)</script>title');
  await page.click('a[href*="cmd=2&code="] >> nth=0');
  await page.waitForURL(/cmd=2&code=/);
  await page.waitForLoadState('load');
  assert.equal(await page.title(), '<script>alert(3)</script>title');
  assert.equal(await page.locator('td[height="200"] b').textContent({ timeout: 5000 }), 'bold');
  assert.deepEqual(dialogs, []);
});
