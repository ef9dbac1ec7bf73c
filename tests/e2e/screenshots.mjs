// Pictures of the demo site's pages for the README (make screenshots):
// the index, the file-archive board's list, write form and a read page
// with an attachment, the gallery, the member page and a chat room with two
// visitors, as PNG files into the directory given (docs/screenshots).
// Usage: TALVO_BIN_DIR=build/bin node screenshots.mjs OUTPUT_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startSite } from './lib/server.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { newVisitor, makeRoom, joinRoom, say, waitForText } from './lib/chat-room.mjs';

const out = resolve(process.argv[2] ?? 'docs/screenshots');
mkdirSync(out, { recursive: true });
const site = await startSite();
const browser = await launchBrowser();
const viewport = { width: 860, height: 620 };

async function newPage() {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.on('dialog', (d) => d.accept().catch(() => {}));
  return page;
}
const shoot = (page, name) => page.screenshot({ path: join(out, `${name}.png`) });

async function fillAndSubmit(page, fields) {
  for (const [name, value] of Object.entries(fields)) await page.fill(`[name=${name}]`, value);
  await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);
}

try {
  const page = await newPage();
  await page.goto(`${site.url}index.html`);
  await shoot(page, 'index');

  const board = `${site.url}vadi.cgi?menu=pds`;
  for (const [title, doc] of [['설치 안내서', '설치 방법을 정리했습니다.'], ['회의록 3월', '3월 회의 내용입니다.']]) {
    await page.goto(`${board}&cmd=7`);
    await fillAndSubmit(page, { uname: '김철수', pass: 'pw', title, doc });
  }
  await page.goto(`${board}&cmd=7`);
  for (const [name, value] of [['uname', '이영희'], ['pass', 'pw'], ['title', '사진 모음 (압축 파일)'],
                               ['doc', '지난 모임 사진을 묶었습니다.\n받아 가세요.']]) {
    await page.fill(`[name=${name}]`, value);
  }
  await page.setInputFiles('input[name=upfile]',
                           { name: 'photos.zip', mimeType: 'application/zip', buffer: Buffer.alloc(48213, 7) });
  await shoot(page, 'write-form');
  await Promise.all([page.waitForURL(/cmd=1&move=21/), page.click('input[type=submit]')]);
  await shoot(page, 'board-list');
  await Promise.all([page.waitForURL(/cmd=2&code=/), page.click('a:has-text("사진 모음")')]);
  await shoot(page, 'read-attachment');

  const free = `${site.url}rebo.cgi?menu=free`;
  for (const [title, doc] of [['봄 소풍', '한강 공원에서 만나요.\n도시락은 각자 챙겨 오세요.'],
                              ['새 회원 인사', '안녕하세요, 이번 달에 가입했습니다.']]) {
    await page.goto(`${free}&cmd=7`);
    await fillAndSubmit(page, { uname: '박민수', pass: 'pw', title, doc });
  }
  await page.goto(`${site.url}galo.cgi?menu=photo`);
  await shoot(page, 'gallery');

  await page.goto(`${site.url}index.html`);
  await page.click('button:has-text("이영희")');
  await Promise.all([page.waitForURL(/selfo\.cgi/), page.click('#selfo')]);
  await shoot(page, 'member');

  const alice = await newVisitor(browser);
  const bob = await newVisitor(browser);
  await alice.page.setViewportSize(viewport);
  await makeRoom(site, alice, '저녁 수다방', '철수');
  await joinRoom(site, bob, '저녁 수다방', '영희');
  await say(alice, '안녕하세요, 영희님!');
  await say(bob, '반가워요. 오늘 모임 몇 시죠?');
  await say(alice, '일곱 시에 시작해요.');
  await waitForText(alice, '일곱 시에 시작해요.');
  await shoot(alice.page, 'chat');
} finally {
  await browser.close();
  await site.stop();
}
console.log(`screenshots in ${out}`);
