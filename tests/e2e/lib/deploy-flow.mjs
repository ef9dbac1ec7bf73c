// The operator's first look at an installed site behind a given server:
// the index page, a post with an attached file on the file-archive board,
// read back and downloaded byte for byte, and two visitors in a chat room,
// one seeing the other's message arrive in his streaming message frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startInstalledSite } from './installed-site.mjs';
import { launchBrowser } from './browser.mjs';
import { newVisitor, makeRoom, joinRoom, say, waitForText } from './chat-room.mjs';

export function deployTests(serverName) {
  let site;
  let browser;
  const attachment = Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 31 + 7) % 256));

  before(async () => {
    site = await startInstalledSite(serverName);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await site?.stop();
  });

  test(`${serverName}: the index page leads to the file-archive board; a post with a file is read and downloaded`, async () => {
    const { page } = await newVisitor(browser);
    const index = await page.goto(`${site.url}`);
    assert.equal(index.status(), 200);
    assert.equal(await page.evaluate(() => document.characterSet), 'EUC-KR');
    // The demo's stand-in member buttons need its login.cgi, which is not installed.
    assert.equal(await page.$eval('#demo-members', (e) => getComputedStyle(e).display), 'none');
    const icon = await page.request.get(`${site.url}Icon/i_compress.gif`);
    assert.equal(icon.headers()['content-type'], 'image/gif');

    await Promise.all([page.waitForURL(/vadi\.cgi\?menu=pds$/), page.click('a[href="vadi.cgi?menu=pds"]')]);
    assert.equal(await page.title(), '자료실', site.errors());
    await page.goto(`${site.url}vadi.cgi?menu=pds&cmd=7`);
    for (const [name, value] of [['uname', '손님'], ['pass', 'pw'], ['title', '설치 확인'], ['doc', '첨부 파일이 있는 글']]) {
      await page.fill(`[name=${name}]`, value);
    }
    await page.setInputFiles('input[name=upfile]', { name: 'site.bin', mimeType: 'application/octet-stream', buffer: attachment });
    await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);

    await Promise.all([page.waitForURL(/cmd=2&code=/), page.click('a:has-text("설치 확인")')]);
    assert.match(await page.textContent('body'), /첨부 파일이 있는 글/);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('a:has-text("자료받기")')]);
    assert.equal(download.suggestedFilename(), 'site.bin');
    assert.deepEqual(await readFile(await download.path()), attachment);
    await page.context().close();
  });

  test(`${serverName}: a chat message arrives in the other visitor's streaming frame`, async () => {
    const alice = await newVisitor(browser);
    const bob = await newVisitor(browser);
    await makeRoom(site, alice, 'Deploy room', 'alice');
    await joinRoom(site, bob, 'Deploy room', 'bob');
    await say(bob, '서버 너머로 안녕');
    await waitForText(alice, 'bob: 서버 너머로 안녕');
    assert.deepEqual([...alice.dialogs, ...bob.dialogs], []);
    await alice.page.context().close();
    await bob.page.context().close();
  });
}
