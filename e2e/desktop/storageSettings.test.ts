import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { anyFileContains } from '../../web/runtime/testing/fileScan';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../s3/s3Server';
import { artifactsDir, type DesktopApp } from './desktopApp';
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

    // The key pair is sealed at rest: neither the app's data nor its log holds the secret.
    const logged = app.stderr;
    await app.stop();
    app = undefined;
    expect(await anyFileContains(workspace.dataHome, SECRET_ACCESS_KEY)).toBe(false);
    expect(await anyFileContains(workspace.vaultDir, SECRET_ACCESS_KEY)).toBe(false);
    expect(logged).not.toContain(SECRET_ACCESS_KEY);
  });
});
