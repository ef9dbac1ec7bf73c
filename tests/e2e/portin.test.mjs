// The chat entry in a browser: it opens the chat room list in its own
// window and sends the page back; without a menu it refuses with an alert.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { alertOf } from './lib/browser.mjs';
import { useSiteAndBrowser, site, browser } from './lib/site-browser.mjs';

useSiteAndBrowser();

test('the chat entry opens the room list in the window "logwin" and goes back', async () => {
  const page = await browser.newPage();
  await page.goto(`${site.url}index.html`);
  const [chatWindow] = await Promise.all([page.waitForEvent('popup'), page.click('#chat')]);
  await chatWindow.waitForLoadState('domcontentloaded');
  assert.equal(chatWindow.url(), `${site.url}chat.cgi?menu=chat`);
  assert.equal(await chatWindow.evaluate(() => window.name), 'logwin');
  await page.waitForURL(`${site.url}index.html`);
  await page.context().close();
});

test('a request without a menu gets the Korean alert and goes back', async () => {
  const page = await browser.newPage();
  await page.goto(`${site.url}index.html`);
  const message = await alertOf(page, () => page.goto(`${site.url}portin.cgi?room=1`));
  assert.equal(message, '메뉴가 지정되지 않았습니다');
  await page.waitForURL(`${site.url}index.html`);
  await page.context().close();
});

test('a menu name cannot break out of the chat entry script', async () => {
  const page = await browser.newPage();
  await page.goto(`${site.url}index.html`);
  let alerted = false;
  page.on('dialog', async (d) => { alerted = true; await d.dismiss(); });
  const hostile = encodeURIComponent("x');alert('owned");
  const [chatWindow] = await Promise.all([
    page.waitForEvent('popup'),
    page.goto(`${site.url}portin.cgi?menu=${hostile}`),
  ]);
  assert.equal(new URL(chatWindow.url()).searchParams.get('menu'), "x');alert('owned");
  assert.equal(alerted, false);
  await page.context().close();
});
