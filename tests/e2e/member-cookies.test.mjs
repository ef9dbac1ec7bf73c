// A site whose member cookies are signed (the demo's layout, with a member
// key): the index page's stand-in members sign in through the demo's
// login.cgi, cookies forged in the browser make nobody a member, and a link
// to a delete on another site's page is refused for the logged-in
// administrator while the same link on the board's own page deletes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite } from './lib/server.mjs';
import { startOtherSite } from './lib/other-site.mjs';
import { launchBrowser, alertOf } from './lib/browser.mjs';

let site;
let other;
let browser;
const refusal = '다른 사이트의 페이지에서 온 요청으로는 자료를 바꿀 수 없습니다';

before(async () => {
  site = await startSite({ memberKey: true });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await other?.stop();
  await site?.stop();
});

// A browser context signed in as the stand-in member whose button names him.
async function signedIn(button) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${site.url}index.html`);
  await page.click(`button:has-text("${button}")`);
  return { context, page };
}

// The reply board's list titles as a guest sees them (no browser headers).
async function boardTitles() {
  const response = await fetch(`${site.url}rebo.cgi?menu=free&cmd=1`);
  const page = new TextDecoder('euc-kr').decode(await response.arrayBuffer());
  return [...page.matchAll(/cmd=2&code=\d+[^>]*>([^<]*)</g)].map((m) => m[1].replace(/&nbsp;/g, '').trim());
}

// A new post stored by a guest through a plain request, as a tool sends it.
async function storePost(title) {
  const form = new FormData();
  for (const [name, value] of Object.entries({ menu: 'free', cmd: '8', code: '0', num: '0', uname: 'Guest',
    pass: 'pw', email: '', title, doc: 'A body.' })) form.append(name, value);
  const response = await fetch(`${site.url}rebo.cgi`, { method: 'POST', body: form });
  assert.equal(response.status, 200);
  assert.ok((await boardTitles()).includes(title), `${title} was not stored`);
}

test('the stand-in members sign in with signed HttpOnly cookies; forged cookies make a guest', async () => {
  const { context, page } = await signedIn('김철수');
  assert.equal(await page.textContent('#who'), 'kim');
  const cookies = Object.fromEntries((await context.cookies()).map((c) => [c.name, c]));
  for (const name of ['UID', 'UNAME', 'UEMAIL', 'ULEVEL', 'USIGN']) {
    assert.ok(cookies[name], `no ${name} cookie`);
    assert.equal(cookies[name].httpOnly, true, name);
    assert.equal(cookies[name].sameSite, 'Lax', name);
  }
  assert.match(cookies.USIGN.value, /^\d+\.[0-9a-f]{64}$/);
  await page.goto(`${site.url}selfo.cgi`);
  assert.equal(await page.title(), '회원정보 변경');
  assert.match(await page.textContent('body'), /김철수/);
  await context.close();

  // The same values set in the browser without the signature, or with the
  // level raised, are a guest's.
  for (const extra of [[], [['USIGN', cookies.USIGN.value], ['ULEVEL', '9']]]) {
    const forged = await browser.newContext();
    const values = new Map([['UID', 'lee'], ['UNAME', 'Lee'], ['UEMAIL', 'lee@example.com'], ['ULEVEL', '9'], ...extra]);
    await forged.addCookies([...values].map(([name, value]) => ({ name, value, url: site.url })));
    const visitor = await forged.newPage();
    await visitor.goto(`${site.url}index.html`);
    const message = await alertOf(visitor, () => visitor.goto(`${site.url}selfo.cgi`));
    assert.equal(message, '손님은 이 메뉴를 이용할 수 없습니다');
    await forged.close();
  }

  // Signing out takes the cookies away.
  const again = await signedIn('이영희');
  assert.equal(await again.page.textContent('#who'), 'lee');
  await again.page.click('button:has-text("손님")');
  assert.equal(await again.page.textContent('#who'), 'GUEST');
  assert.deepEqual((await again.context.cookies()).map((c) => c.name), []);
  await again.context.close();
});

test('a delete link on another site\'s page is refused; the same link on the board\'s own page deletes', async () => {
  await storePost('Kept from afar');
  const deleteUrl = `${site.url}rebo.cgi?menu=free&cmd=9&code=1`;
  other = await startOtherSite({
    'index.html': `<html><body><a id="bait" href="${deleteUrl}">free prizes</a></body></html>`,
  });
  const { context, page } = await signedIn('김철수');

  await page.goto(`${other.url}index.html`);
  const message = await alertOf(page, () => page.click('#bait'));
  assert.equal(message, refusal);
  // The refusal page sends the browser back to the page it came from.
  await page.waitForURL(`${other.url}index.html`);
  assert.ok((await boardTitles()).includes('Kept from afar'), 'the post was deleted from another site');

  await page.goto(`${site.url}rebo.cgi?menu=free&cmd=2&code=1`);
  const link = page.locator('a:has-text("[삭제]")');
  assert.equal(await link.getAttribute('href'), 'rebo.cgi?menu=free&cmd=9&code=1');
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/cmd=1&move=21/), link.click()]);
  assert.ok(!(await boardTitles()).includes('Kept from afar'), 'the post was not deleted from its own board');
  await context.close();
});
