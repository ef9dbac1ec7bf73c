// The site and the browser a test file shares: useSiteAndBrowser() starts
// both before the file's first test and closes them after its last. site and
// browser are live bindings, set once the starting hook has run.
import { before, after } from 'node:test';
import { startSite } from './server.mjs';
import { launchBrowser } from './browser.mjs';

export let site;
export let browser;

export function useSiteAndBrowser() {
  before(async () => {
    site = await startSite();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await site?.stop();
  });
}
