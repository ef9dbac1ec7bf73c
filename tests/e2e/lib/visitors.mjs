// The visitors of a board test by name, each in a browser context of his
// own. A member carries the cookies of the site's member system. Every
// dialog a visitor's page opens is recorded in visitor.dialogs and accepted,
// so confirmations go through and a test can assert that no unexpected
// alert appeared.
export class Visitors {
  constructor(browser, siteUrl) {
    this.browser = browser;
    this.siteUrl = siteUrl;
    this.byName = {};
  }

  // The visitor called name, made now.
  async add(name, cookies = []) {
    const context = await this.browser.newContext();
    if (cookies.length) {
      await context.addCookies(cookies.map(([cookie, value]) => ({ name: cookie, value, url: this.siteUrl })));
    }
    const page = await context.newPage();
    const visitor = { page, dialogs: [] };
    page.on('dialog', async (d) => {
      visitor.dialogs.push(d.message());
      await d.accept();
    });
    this.byName[name] = visitor;
    return visitor;
  }

  async closeAll() {
    for (const { page } of Object.values(this.byName)) await page.context().close().catch(() => {});
    this.byName = {};
  }
}
