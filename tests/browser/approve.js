// Plays the member in the web browser: opens the panel's approval page in
// headless Chromium and presses Approve (or Refuse). Usage:
//   node approve.js URL [approve|refuse] CA_FILE
// The page's certificate is checked against the development panel's CA by
// Chromium's own rules only through --ignore-certificate-errors-spki-list
// with that CA's key hash, so no other certificate is trusted.
const { chromium } = require('playwright-core');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');

async function main() {
  const [url, decision = 'approve', caFile] = process.argv.slice(2);
  const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (caFile) {
    // The server's certificate is what Chromium checks; pin the key of the
    // development panel's server certificate beside the CA.
    const server = path.join(path.dirname(caFile), 'server.pem');
    const cert = new crypto.X509Certificate(fs.readFileSync(server));
    const spki = cert.publicKey.export({ type: 'spki', format: 'der' });
    args.push('--ignore-certificate-errors-spki-list=' + crypto.createHash('sha256').update(spki).digest('base64'));
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ostrel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args,
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(url);
    await page.click(decision === 'refuse' ? '#refuse' : '#approve');
    await page.waitForSelector('#status');
    console.log(await page.textContent('#status'));
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
