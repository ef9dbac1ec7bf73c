// The reply board "free" and the gallery "photo" on its data, in a browser:
// a guest writes a post on the reply board from the index page, a member
// replies; the gallery shows both as whole entries; the guest edits his post
// through the gallery with its password and deletes one through the
// gallery's confirmation; a gallery body with an event handler and a script
// element shows its harmless HTML and opens no dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite } from './lib/server.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { Visitors } from './lib/visitors.mjs';

let site;
let browser;
let visitors;
const free = () => `${site.url}rebo.cgi?menu=free`;
const photo = () => `${site.url}galo.cgi?menu=photo`;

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

async function submitForm(page, fields) {
  for (const [name, value] of Object.entries(fields)) await page.fill(`[name=${name}]`, value);
  await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);
}

// The reply board's list titles, newest first.
async function listTitles(page) {
  await page.goto(free());
  return page.$$eval('a[href*="cmd=2&code="]', (links) => links.map((a) => a.textContent.replace(/\u00a0/g, ' ').trim()));
}

// The gallery's entries as { title, body }, top to bottom.
async function galleryEntries(page) {
  await page.goto(photo());
  return page.$$eval('tr[bgcolor] > td[height="20"]', (cells) => cells.map((td) => ({
    title: td.querySelector('b').textContent,
    body: td.querySelector('div').textContent.trim(),
  })));
}

// The gallery entry whose title is title.
const entry = (page, title) => page.locator('td[height="20"]', { has: page.locator(`b:text-is("${title}")`) });

test('a guest posts on the reply board from the index page and a member replies', async () => {
  const { page } = await newVisitor('guest');
  await page.goto(site.url);
  await Promise.all([page.waitForURL(/rebo\.cgi\?menu=free/), page.click('a[href="rebo.cgi?menu=free"]')]);
  await Promise.all([page.waitForURL(/cmd=7/), page.click('img[alt=" 글 쓰기"]')]);
  assert.equal(await page.locator('[name=upfile]').count(), 0);
  await submitForm(page, { uname: 'Guest Kim', pass: 'pw1', title: 'First thread', doc: 'The first post.\nSecond line.' });
  assert.deepEqual(await listTitles(page), ['First thread']);

  const { page: member } = await newVisitor('member', [['UID', 'lee'], ['UNAME', 'Lee'], ['UEMAIL', 'lee@example.com'], ['ULEVEL', '3']]);
  await member.goto(free());
  await Promise.all([member.waitForURL(/cmd=2&code=/), member.click('a:has-text("First thread")')]);
  assert.match(await member.textContent('body'), /The first post\.\s*Second line\./);
  await Promise.all([member.waitForURL(/cmd=5&code=/), member.click('img[alt="답장쓰기"]')]);
  assert.equal(await member.locator('[name=mailsend]').count(), 0);
  assert.match(await member.inputValue('[name=doc]'), /^> The first post\./);
  await submitForm(member, { doc: 'A reply from a member.' });
  assert.deepEqual(await listTitles(member), ['☞ First thread', 'First thread']);
});

test('the gallery shows the post and the reply as whole entries', async () => {
  const { page } = visitors.byName.guest;
  await page.goto(site.url);
  await Promise.all([page.waitForURL(/galo\.cgi\?menu=photo/), page.click('a[href="galo.cgi?menu=photo"]')]);
  assert.deepEqual(await galleryEntries(page), [
    { title: 'Re: First thread', body: 'A reply from a member.' },
    { title: 'First thread', body: 'The first post.\nSecond line.' },
  ]);
});

test('the guest edits his post through the gallery with its password and deletes the reply there', async () => {
  const { page, dialogs } = visitors.byName.guest;
  await page.goto(photo());
  await Promise.all([page.waitForURL(/cmd=3/), entry(page, 'First thread').locator('img[alt="수정"]').click()]);
  await page.fill('input[name=pass]', 'pw1');
  await Promise.all([page.waitForSelector('textarea[name=doc]'), page.click('input[type=submit]')]);
  assert.equal(await page.inputValue('[name=title]'), 'First thread');
  assert.equal(await page.inputValue('[name=homepage]'), 'http://');
  await submitForm(page, { title: 'First thread, edited', homepage: 'http://kim.example/' });
  assert.match(page.url(), /galo\.cgi\?menu=photo&cmd=1&move=21/);
  const edited = entry(page, 'First thread, edited');
  assert.equal(await edited.locator('a[target=adwin]').getAttribute('href'), 'http://kim.example/');

  await Promise.all([page.waitForURL(/cmd=9/), entry(page, 'Re: First thread').locator('img[alt="삭제"]').click()]);
  assert.deepEqual(dialogs, ['이 글을 삭제할까요?']);
  // The reply is the member's: the guest is asked for its password, and
  // only the member's cookies delete it.
  assert.equal(await page.locator('input[name=pass]').count(), 1);
  const { page: member, dialogs: memberDialogs } = visitors.byName.member;
  await member.goto(photo());
  await Promise.all([member.waitForURL(/cmd=1&move=21/), entry(member, 'Re: First thread').locator('img[alt="삭제"]').click()]);
  assert.deepEqual(memberDialogs, ['이 글을 삭제할까요?']);
  assert.deepEqual((await galleryEntries(member)).map((e) => e.title), ['First thread, edited']);
  assert.deepEqual(await listTitles(member), ['First thread, edited']);
});

test('a gallery body with an event handler and a script shows its harmless HTML and runs nothing', async () => {
  const { page, dialogs } = visitors.byName.member;
  dialogs.length = 0;
  await page.goto(`${photo()}&cmd=7`);
  await submitForm(page, {
    title: 'Hostile',
    doc: '<img src=x onerror=alert(1)><script>alert(2)</script><b>bold</b>',
  });
  await page.waitForLoadState('load');
  const hostile = entry(page, 'Hostile');
  assert.equal(await hostile.locator('div b').textContent({ timeout: 5000 }), 'bold');
  assert.equal(await hostile.locator('img[onerror]').count(), 0);
  assert.equal(await hostile.locator('script').count(), 0);
  await page.goto(free());
  await Promise.all([page.waitForURL(/cmd=2&code=/), page.click('a:has-text("Hostile")')]);
  await page.waitForLoadState('load');
  assert.equal(await page.locator('td[height="200"] b').textContent(), 'bold');
  assert.deepEqual(dialogs, []);
});
