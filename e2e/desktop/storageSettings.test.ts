import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { anyFileContains } from '../../web/runtime/testing/fileScan';
import { IndependentS3 } from '../s3/independentS3';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../s3/s3Server';
import { artifactsDir, type DesktopApp, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const BUCKET = 'zarel-e2e-bucket';
const notificationTexts = `[...document.querySelectorAll('[data-testid=notification-message]')].map((n) => n.textContent.trim())`;

describe('storage settings in the desktop app', () => {
  let app: DesktopApp | undefined;
  let server: S3Server;
  const session = useDesktopSession('Storage Vault');
  const { workspace, launch } = session;

  beforeAll(async () => {
    server = await startS3Server([BUCKET]);
  });

  afterAll(async () => {
    await server?.stop();
  });

  it('tests the connection to a loopback S3 server and discovers its bucket', async () => {
    app = await launch();
    await createVaultThroughScreens(app, workspace.vaultDir, 'storage e2e password');
    await app.chooseOption('language-select', 'en-US');
    await app.click('open-settings');
    await app.click('settings-section-storage');
    await app.chooseOption('s3-provider', 'custom');
    await app.type('s3-access-key', ACCESS_KEY_ID);
    await app.type('s3-secret-key', SECRET_ACCESS_KEY);
    await app.type('s3-endpoint', server.endpoint);

    await app.click('s3-discover');
    await app.waitUntil('the discovered bucket', `document.querySelector('[data-testid=s3-bucket]')?.value === ${JSON.stringify(BUCKET)}`);
    expect(await app.textOf('s3-discovery-message')).toBe('Discovered 1 Bucket(s). The first one has been selected.');

    await app.click('s3-test');
    await app.waitUntil('the test result', `${notificationTexts}.some((text) => text.includes(${JSON.stringify(BUCKET)}))`);
    await session.display().screenshot(join(artifactsDir, 'storage-settings-en.png'));

    // A wrong secret is diagnosed, and names the fields to check.
    await app.evaluate(`document.querySelector('[data-testid=s3-secret-key]').select()`);
    await app.type('s3-secret-key', 'not-the-secret');
    await app.click('s3-test');
    await app.waitUntil('the diagnosed failure', `${notificationTexts}.some((text) => text.includes('Secret Access Key'))`);
    const texts = await app.evaluate<string[]>(notificationTexts);
    expect(texts.join('\n')).not.toContain('not-the-secret');

    // A bucket name S3 would not accept is said at the field and refused by the test.
    await app.evaluate(`document.querySelector('[data-testid=s3-secret-key]').select()`);
    await app.type('s3-secret-key', SECRET_ACCESS_KEY);
    await app.evaluate(`document.querySelector('[data-testid=s3-bucket]').select()`);
    await app.type('s3-bucket', 'Zarel_Bucket');
    const invalid = 'Invalid Bucket name: use 3–63 lower-case letters, digits, dots (.) or hyphens (-), beginning and ending with a letter or digit.';
    expect(await app.textOf('s3-bucket-invalid')).toBe(invalid);
    await app.click('s3-test');
    await app.waitUntil('the refusal', `${notificationTexts}.includes(${JSON.stringify(invalid)})`);
    await app.pageScreenshot(join(artifactsDir, 'storage-settings-bucket-invalid-en.png'));
    await app.evaluate(`document.querySelector('[data-testid=s3-bucket]').select()`);
    await app.type('s3-bucket', BUCKET);
    await app.waitUntil('the warning to go', `!document.querySelector('[data-testid=s3-bucket-invalid]')`);

    // The largest file a transfer may move is the host's limit for the profile's every command.
    await app.evaluate(`document.querySelector('[data-testid=storage-settings] details').open = true`);
    const setLargest = (mib: string) =>
      app!.evaluate(`(() => { const input = document.querySelector('[data-testid=s3-max-object]');
        input.value = ${JSON.stringify(mib)}; input.dispatchEvent(new Event('change')); })()`);
    await setLargest('1');
    await app.evaluate(`document.querySelector('[data-testid=s3-max-object]').scrollIntoView({ block: 'center' })`);
    await app.pageScreenshot(join(artifactsDir, 'storage-settings-largest-file-en.png'));
    await new IndependentS3(server.endpoint, BUCKET, ACCESS_KEY_ID, SECRET_ACCESS_KEY).put('big.bin', randomBytes(1.5 * 1024 * 1024));
    await app.evaluate(pageInvoke);
    const download = () =>
      app!.evaluate<{ success: boolean; message?: string; base64: string }>(`__e2eInvoke('s3_download_file', { key: 'big.bin',
        config: document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('settings').getS3ConfigSnapshot() })`);
    expect(await download()).toEqual({ success: false, base64: '', message: 'Failed to download object' });
    await setLargest('2');
    expect((await download()).success).toBe(true);

    // The key pair is sealed at rest: neither the app's data nor its log holds the secret.
    const logged = app.stderr;
    await app.stop();
    app = undefined;
    expect(await anyFileContains(workspace.dataHome, SECRET_ACCESS_KEY)).toBe(false);
    expect(await anyFileContains(workspace.vaultDir, SECRET_ACCESS_KEY)).toBe(false);
    expect(logged).not.toContain(SECRET_ACCESS_KEY);
  });
});
