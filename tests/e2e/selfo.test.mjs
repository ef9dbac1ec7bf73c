// The member page and the data patch in a browser, on the demo site whose
// member table the patch made for the index page's stand-in members.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { alertOf } from './lib/browser.mjs';
import { useSiteAndBrowser, site, browser } from './lib/site-browser.mjs';

useSiteAndBrowser();

// Waits until the page is the index again. Going back through the history
// may restore it from the back-forward cache, which fires no load event, so
// this waits for its member page link instead.
async function backToIndex(page) {
  await page.locator('#selfo').waitFor();
  assert.equal(page.url(), `${site.url}index.html`);
}

// Accepts every dialog of the page and collects their messages; dialogs()
// resolves once count of them arrived.
function collectDialogs(page) {
  const messages = [];
  let wanted = 0;
  let resolve;
  page.on('dialog', async (d) => {
    messages.push(d.message());
    await d.accept().catch(() => {});
    if (messages.length === wanted) resolve(messages);
  });
  return (count) => new Promise((r) => {
    wanted = count;
    resolve = r;
    if (messages.length >= count) r(messages);
  });
}

// A page of the index with the stand-in member whose button names him.
async function indexAs(member) {
  const page = await browser.newPage();
  await page.goto(`${site.url}index.html`);
  if (member) await page.click(`button:has-text("${member}")`);
  return page;
}

test('a member changes his e-mail and introduction and sees them on his next visit', { timeout: 60000 }, async () => {
  const page = await browser.newPage();
  // The page after a save goes back two pages and then alerts (the CGI
  // tests check its text). An alert still open while the browser goes back
  // can outlive its page under automation and stop the way back, so this
  // page's alerts are not shown.
  await page.addInitScript(() => { window.alert = () => {}; });
  await page.goto(`${site.url}index.html`);
  await page.click('button:has-text("이영희")');
  await page.click('#selfo');
  await page.waitForURL(`${site.url}selfo.cgi`);
  assert.equal(await page.title(), '회원정보 변경');
  assert.match(await page.textContent('body'), /이영희/);
  assert.equal(await page.inputValue('input[name=email]'), 'lee@example.com');
  assert.equal(await page.inputValue('textarea[name=intro]'), '');

  await page.fill('input[name=email]', 'lee new@example.kr');
  await page.fill('textarea[name=intro]', '안녕하세요\n<b>반갑습니다</b> & "인사"');
  const dialogs = collectDialogs(page);
  await page.click('input[value=수정하기]', { noWaitAfter: true });
  assert.deepEqual(await dialogs(1), ['자료를 수정합니다']);
  await backToIndex(page);

  await page.click('#selfo');
  await page.waitForURL(`${site.url}selfo.cgi`);
  assert.equal(await page.inputValue('input[name=email]'), 'leenew@example.kr');
  assert.equal(await page.inputValue('textarea[name=intro]'), '안녕하세요\n<b>반갑습니다</b> & "인사"');
  assert.equal(await page.$('textarea b'), null);
  if (process.env.TALVO_E2E_OUT) {
    await page.screenshot({ path: join(process.env.TALVO_E2E_OUT, 'selfo.png') });
  }
  await page.context().close();
});

test('the form refuses a confirmation that differs from the new password', { timeout: 60000 }, async () => {
  const page = await indexAs('이영희');
  await page.click('#selfo');
  await page.waitForURL(`${site.url}selfo.cgi`);
  await page.fill('input[name=passwd]', 'abcd');
  await page.fill('input[name=passwd1]', 'abce');
  const dialogs = collectDialogs(page);
  await page.click('input[value=수정하기]', { noWaitAfter: true });
  assert.deepEqual(await dialogs(2), ['자료를 수정합니다', '비밀번호가 틀렸습니다']);
  assert.equal(page.url(), `${site.url}selfo.cgi`);
  assert.equal(await page.evaluate(() => document.activeElement.name), 'passwd');
  await page.context().close();
});

test('a guest is sent back from the member page', { timeout: 60000 }, async () => {
  const page = await indexAs('손님');
  const message = await alertOf(page, () => page.click('#selfo'));
  assert.equal(message, '손님은 이 메뉴를 이용할 수 없습니다');
  await backToIndex(page);
  await page.context().close();
});

test('the administrator runs the data patch from the index page; a member may not', { timeout: 60000 }, async () => {
  let page = await indexAs('이영희');
  assert.equal(await alertOf(page, () => page.click('#patch')), '시삽만이 패치를 실행할 수 있습니다');
  await backToIndex(page);
  await page.context().close();

  page = await indexAs('김철수');
  assert.equal(await alertOf(page, () => page.click('#patch')), 'Talvo의 패치가 모두 끝났습니다');
  await backToIndex(page);
  // The member table made before stays as it was: the member page still
  // knows the administrator.
  await page.click('#selfo');
  await page.waitForURL(`${site.url}selfo.cgi`);
  assert.equal(await page.inputValue('input[name=email]'), 'kim@example.com');
  await page.context().close();
});
