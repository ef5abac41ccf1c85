// Steps of cloud sync tests as a user takes them in the real app, against
// s3rver on loopback: the storage profile form, switching cloud sync on, the
// document list's "手动同步", and restoring the vault on a new machine; and
// what a test file of such tests shares: its desktop session and the server.
import { join } from 'node:path';
import { afterAll, beforeAll, expect } from 'vitest';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../s3/s3Server';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { type DesktopSession, useDesktopSession } from './desktopSession';
import type { VaultWorkspace } from './vaultWorkspace';

export const CLOUD_BUCKET = 'zarel-e2e-sync';

const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;
const valueOf = (testId: string) => `document.querySelector('[data-testid=${testId}]')?.value ?? ''`;
export const treeRow = (name: string) =>
  `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;

/** "手动同步" in the document list, and its outcome: a check mark after success. */
export async function manualSync(app: DesktopApp): Promise<void> {
  await app.click('manual-sync');
  await app.waitUntil('the sync to start', `document.querySelector('[data-testid=manual-sync]').disabled`, 10_000).catch(() => {});
  await app.waitUntil('the sync to end', `!document.querySelector('[data-testid=manual-sync]').disabled`);
  expect(await app.evaluate<string>(`document.querySelector('[data-testid=manual-sync]').dataset.state`)).toBe('synced');
}

/** Fills a profile form (storage settings or the restore screen) for the loopback server. */
export async function fillProfile(app: DesktopApp, prefix: 's3' | 'restore', endpoint: string): Promise<void> {
  await app.chooseOption(`${prefix}-provider`, 'custom');
  await app.type(`${prefix}-access-key`, ACCESS_KEY_ID);
  await app.type(`${prefix}-secret-key`, SECRET_ACCESS_KEY);
  await app.type(`${prefix}-endpoint`, endpoint);
  if (!(await app.evaluate<string>(valueOf(`${prefix}-region`)))) await app.type(`${prefix}-region`, 'us-east-1');
  if (!(await app.evaluate<string>(valueOf(`${prefix}-bucket`)))) await app.type(`${prefix}-bucket`, CLOUD_BUCKET);
}

/** Object storage set up and cloud sync switched on in the settings; `screenshot` photographs the sync section. */
export async function switchCloudSyncOn(app: DesktopApp, endpoint: string, screenshot?: string): Promise<void> {
  await app.click('open-settings');
  await app.click('settings-section-storage');
  await app.click('s3-enabled');
  await fillProfile(app, 's3', endpoint);
  await app.click('settings-section-sync');
  await app.waitUntil('the cloud switch to be usable', `!document.querySelector('[data-testid=sync-cloud-switch]').disabled`);
  expect(await app.textOf('sync-cloud-state')).toBe('云同步可开启');
  await app.click('sync-cloud-switch');
  await app.click('confirm-ok');
  await app.waitUntil('cloud sync on', `document.querySelector('[data-testid=sync-cloud-state]').textContent.trim() === '云同步已开启'`);
  if (screenshot) await app.pageScreenshot(join(artifactsDir, screenshot));
  await app.click('dialog-close');
}

/** A new machine, `app` of `workspace`, restores the vault from its welcome screen, unlocks it and opens the document `name`. */
async function restoreFromWelcome(
  app: DesktopApp,
  workspace: VaultWorkspace,
  options: { endpoint: string; password: string; name: string; screenshot?: string },
): Promise<void> {
  workspace.answerDialog('show_open_folder_dialog', workspace.vaultDir);
  await app.click('welcome-restore');
  await app.click('restore-choose-folder');
  await app.waitUntil('the chosen folder', `document.querySelector('[data-testid=restore-folder]').textContent.trim() === ${JSON.stringify(workspace.vaultDir)}`);
  await app.click('restore-next-1');
  await fillProfile(app, 'restore', options.endpoint);
  await app.click('restore-load');
  await app.waitUntil('the vault list', `document.querySelector('[data-testid=restore-list-message]')?.textContent.trim() === '远端 Vault 列表已加载。'`);
  if (options.screenshot) await app.pageScreenshot(join(artifactsDir, options.screenshot));
  await app.click('restore-next-2');
  await app.click('restore-start');
  await app.click('confirm-ok');
  await app.waitUntil('the unlock screen', present('unlock-password'), 120_000);
  await app.type('unlock-password', options.password);
  await app.click('unlock-submit');
  await app.click('nav-notes');
  await app.waitUntil(`row ${options.name}`, `!!${treeRow(options.name)}`, 120_000);
  // The page may still open the first document of the list after the click: clicked again until the one asked for is open.
  await app.waitUntil(
    `document ${options.name} open`,
    `(() => {
      const open = document.querySelector('[data-testid=document-name]')?.textContent.trim() === ${JSON.stringify(options.name)};
      if (!open) ${treeRow(options.name)}.click();
      return open;
    })()`,
  );
}

export interface CloudSession extends DesktopSession {
  /** The address of the file's loopback S3 server, with the bucket `CLOUD_BUCKET`. */
  endpoint(): string;
  /** Another server of its own, stopped with the first after the last test; gives its address. */
  startServer(): Promise<string>;
  /** A new machine of `workspace` restores the vault (from the file's server unless told), unlocks it and opens the document `name`. */
  restore(workspace: VaultWorkspace, options: { password: string; name: string; endpoint?: string; screenshot?: string }): Promise<DesktopApp>;
}

export function useCloudSession(vaultName: string): CloudSession {
  const servers: S3Server[] = [];
  beforeAll(async () => {
    servers.push(await startS3Server([CLOUD_BUCKET]));
  });
  // Registered before the desktop session: after the last test its apps stop first, while their server still answers.
  afterAll(async () => {
    await Promise.all(servers.map((server) => server.stop()));
  });
  const session = useDesktopSession(vaultName);
  const endpoint = () => {
    if (!servers[0]) throw new Error('The S3 server has not started');
    return servers[0].endpoint;
  };
  return {
    ...session,
    endpoint,
    async startServer() {
      const server = await startS3Server([CLOUD_BUCKET]);
      servers.push(server);
      return server.endpoint;
    },
    async restore(workspace, { endpoint: from, ...options }) {
      const app = await session.launch(workspace);
      await restoreFromWelcome(app, workspace, { ...options, endpoint: from ?? endpoint() });
      return app;
    },
  };
}
