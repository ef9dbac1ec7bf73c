// The demo site's index page: Korean text in EUC-KR shows as Korean, and
// every image it names is served.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { useSiteAndBrowser, site, browser } from './lib/site-browser.mjs';

useSiteAndBrowser();

test('the index page shows its Korean text and its icons', async () => {
  const page = await browser.newPage();
  const response = await page.goto(`${site.url}index.html`);
  assert.equal(response.status(), 200);
  assert.equal(await page.title(), '탈보 시범 사이트');
  assert.equal(await page.textContent('h1'), '탈보 시범 사이트');
  assert.match(await page.textContent('body'), /대화방 입장/);
  const images = await page.$$eval('img', (all) => all.map((i) => [i.getAttribute('src'), i.naturalWidth]));
  assert.ok(images.length >= 5);
  for (const [src, width] of images) assert.ok(width > 0, `${src} did not load`);
  if (process.env.TALVO_E2E_OUT) {
    await page.screenshot({ path: join(process.env.TALVO_E2E_OUT, 'index.png') });
  }
  await page.context().close();
});

test('the icons and banners that pages name are served as GIF images', async () => {
  const page = await browser.newPage();
  const names = ['Icon/write.gif', 'Icon/reply.gif', 'Icon/list.gif', 'Icon/up.gif', 'Icon/down.gif',
                 'Icon/search.gif', 'Icon/back.gif', 'Icon/d_edit.gif', 'Icon/d_delete.gif',
                 'Icon/i_pic.gif', 'Icon/i_exe.gif', 'Icon/i_compress.gif', 'Icon/i_audio.gif',
                 'Icon/i_video.gif', 'Icon/i_hwp.gif', 'Icon/i_html.gif', 'Icon/i_text.gif',
                 'ad/adver0/adva00.gif', 'ad/adver1/advc09.gif', 'ad/adver/adv01.gif'];
  await page.goto(`${site.url}index.html`);
  const sizes = await page.evaluate(async (list) => Promise.all(list.map((src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([src, img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve([src, 0, 0]);
    img.src = src;
  }))), names);
  for (const [src, width, height] of sizes) assert.ok(width > 0 && height > 0, `${src} is not a picture`);
  await page.context().close();
});

test('the site\'s own files beside the programs are refused', async () => {
  for (const path of ['.maindir', 'Temp/']) {
    const response = await fetch(`${site.url}${path}`);
    assert.equal(response.status, 403, path);
  }
});
