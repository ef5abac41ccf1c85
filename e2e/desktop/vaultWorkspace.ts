// A temporary home for one desktop app and one vault folder, with the folder
// dialog answered by that folder, and the creation screens driven as a user would.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifactsDir, DesktopApp, type LaunchOptions, type VirtualDisplay } from './desktopApp';

export interface VaultWorkspace {
  /** A scratch folder of the test's own, beside the vault and the app data. */
  workDir: string;
  dataHome: string;
  vaultDir: string;
  /** Launches the app on this workspace's data, with the dialogs answered; `options` add to that. */
  launch(display: VirtualDisplay, options?: LaunchOptions): Promise<DesktopApp>;
  /** How the next dialogs of a host command are answered: a path, or null for cancelled. */
  answerDialog(command: string, answer: string | null): void;
}

export function prepareVaultWorkspace(vaultName: string): VaultWorkspace {
  const workDir = mkdtempSync(join(tmpdir(), 'zarel-e2e-'));
  const dataHome = join(workDir, 'data');
  const vaultDir = join(workDir, vaultName);
  const answers = join(workDir, 'dialog-answers.json');
  mkdirSync(artifactsDir, { recursive: true });
  mkdirSync(dataHome);
  mkdirSync(vaultDir);
  const answered: Record<string, string | null> = { select_vault_directory: vaultDir };
  writeFileSync(answers, JSON.stringify(answered));
  return {
    workDir,
    dataHome,
    vaultDir,
    launch: (display, options = {}) =>
      DesktopApp.launch(display, { ...options, dataHome, env: { ZAREL_DIALOG_ANSWERS: answers, ...options.env } }),
    answerDialog(command, answer) {
      answered[command] = answer;
      writeFileSync(answers, JSON.stringify(answered));
    },
  };
}

/** Walks the creation screens from the welcome screen up to the recovery key; gives the key shown. */
export async function reachRecoveryKey(app: DesktopApp, vaultDir: string, password: string): Promise<string> {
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
  // The key derivation behind it takes a while on a busy machine.
  await app.waitUntil('the recovery key', `!!document.querySelector('[data-testid=recovery-key]')`, 120_000);
  return app.textOf('recovery-key');
}

/** Walks the creation screens from the welcome screen into the vault; gives the recovery key shown. */
export async function createVaultThroughScreens(app: DesktopApp, vaultDir: string, password: string): Promise<string> {
  const recoveryKey = await reachRecoveryKey(app, vaultDir, password);
  await app.click('create-saved');
  await app.click('create-enter');
  await app.textOf('dashboard-title');
  return recoveryKey;
}
