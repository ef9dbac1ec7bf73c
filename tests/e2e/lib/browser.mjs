// Debian's chromium through playwright-core, kept on the loopback address:
// the host-resolver rule makes every other host name fail without a DNS query.
import { chromium } from 'playwright-core';

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1'],
  });
}

// Runs action and returns the message of the first alert it raises
// (accepted). Fails with a message when no alert comes within timeoutMs.
export async function alertOf(page, action, timeoutMs = 10000) {
  let onDialog;
  let timer;
  const dialog = new Promise((resolve, reject) => {
    onDialog = async (d) => {
      page.off('dialog', onDialog);
      clearTimeout(timer);
      const message = d.message();
      await d.accept();
      resolve(message);
    };
    page.on('dialog', onDialog);
    timer = setTimeout(() => {
      page.off('dialog', onDialog);
      reject(new Error(`no alert within ${timeoutMs} ms`));
    }, timeoutMs);
  });
  dialog.catch(() => {});  // the caller sees the failure once the action is done
  try {
    await action();
  } catch (error) {
    page.off('dialog', onDialog);
    clearTimeout(timer);
    throw error;
  }
  return dialog;
}
