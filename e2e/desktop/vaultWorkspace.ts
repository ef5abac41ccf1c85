// A temporary home for one desktop app and one vault folder, with the folder
// dialog answered by that folder, and the creation screens driven as a user would.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifactsDir, DesktopApp, type VirtualDisplay } from './desktopApp';

export interface VaultWorkspace {
  dataHome: string;
  vaultDir: string;
  launch(display: VirtualDisplay): Promise<DesktopApp>;
}

export function prepareVaultWorkspace(vaultName: string): VaultWorkspace {
  const workDir = mkdtempSync(join(tmpdir(), 'zarel-e2e-'));
  const dataHome = join(workDir, 'data');
  const vaultDir = join(workDir, vaultName);
  const answers = join(workDir, 'dialog-answers.json');
  mkdirSync(artifactsDir, { recursive: true });
  mkdirSync(dataHome);
  mkdirSync(vaultDir);
  writeFileSync(answers, JSON.stringify({ select_vault_directory: vaultDir }));
  return {
    dataHome,
    vaultDir,
    launch: (display) => DesktopApp.launch(display, { dataHome, env: { ZAREL_DIALOG_ANSWERS: answers } }),
  };
}

/** Walks the creation screens from the welcome screen; gives the recovery key shown. */
export async function createVaultThroughScreens(app: DesktopApp, vaultDir: string, password: string): Promise<string> {
  await app.click('welcome-create');
  await app.click('create-choose-dir');
  await app.waitUntil(
    'the chosen folder',
    `document.querySelector('[data-testid=create-dir]')?.textContent.trim() === ${JSON.stringify(vaultDir)}`,
  );
  await app.click('create-next');
  await app.type('create-password', password);
  await app.type('create-confirm', password);
  await app.click('create-generate');
  const recoveryKey = await app.textOf('recovery-key');
  await app.click('create-saved');
  await app.click('create-enter');
  await app.textOf('dashboard-title');
  return recoveryKey;
}
