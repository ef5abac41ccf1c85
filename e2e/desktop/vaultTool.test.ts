// zarel-vault on a vault the desktop app wrote as a user writes one: a note
// typed in the editor with a secret chip sealed by its block, checked and
// exported once the app quit, and again after the app was killed right after
// an autosave, so that only the manifest journal holds the last change.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'vault tool e2e password';
const NOTE = 'Deploy Note';
const SECRET = 'hunter2-e2e-7Kq';
const TOOL = fileURLToPath(new URL('../../build/host/zarel-vault', import.meta.url));

const row = (name: string) => `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;
const editor = `document.querySelector('[data-testid=document-editor] .ProseMirror')`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;

function tool(args: string[]): { status: number | null; stdout: string; stderr: string } {
  const run = spawnSync(TOOL, args, { input: `${PASSWORD}\n`, encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

/** The exported file of the note, by its name in the index. */
function exportedNote(out: string): { format: string; text: string } {
  const index = JSON.parse(readFileSync(join(out, 'index.json'), 'utf8')) as { documents: { file: string; format: string; tree: string[] }[] };
  const note = index.documents.find((document) => document.tree.at(-1) === NOTE);
  expect(note, JSON.stringify(index.documents)).toBeDefined();
  return { format: note!.format, text: readFileSync(join(out, note!.file), 'utf8') };
}

describe('zarel-vault on a vault the desktop app wrote', () => {
  const session = useDesktopSession('Tool Vault');
  const { workspace, launch } = session;
  const { vaultDir, workDir } = workspace;

  async function typeIntoNote(app: DesktopApp, text: string): Promise<void> {
    await app.evaluate(`${editor}.focus()`);
    await app.client.Input.insertText({ text });
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 20_000);
  }

  it('checks clean and exports the note and its secret as the app wrote them, also after a crash', async () => {
    let app = await launch();
    await createVaultThroughScreens(app, vaultDir, PASSWORD);
    await app.click('nav-notes');
    await app.waitUntil('the sample documents', `document.querySelectorAll('[data-testid=tree-row]').length > 0`);
    await app.click('new-file');
    await app.waitUntil('the rename field', `document.activeElement?.dataset.testid === 'tree-rename-input'`);
    await app.evaluate(`(() => { const input = document.activeElement; input.value = ${JSON.stringify(NOTE)};
      input.dispatchEvent(new Event('input')); input.blur(); })()`);
    await app.waitUntil('the renamed row', `!!${row(NOTE)}`);
    await app.waitUntil('the note in the editor', `!!${editor}`);
    await typeIntoNote(app, 'Ship *only* 1. what is tested, root: ');

    // A secret chip, sealed by its own view once typing pauses.
    expect(await app.evaluate<boolean>(`${editor}.editor.chain().focus().insertSecretBlock().run()`)).toBe(true);
    await app.waitUntil('the chip in the note', `!!${editor}.editor.getJSON().content[0].content.find((node) => node.type === 'secretBlock')`);
    await app.waitUntil('the open chip', `!!document.querySelector('[data-testid=secret-chip-editor] .ProseMirror')`);
    await app.evaluate(`document.querySelector('[data-testid=secret-chip-editor] .ProseMirror').editor.commands.insertContent(${JSON.stringify(SECRET)})`);
    await app.waitUntil('the sealed chip', `!!${editor}.editor.getJSON().content[0].content.find((node) => node.type === 'secretBlock' && node.attrs.ciphertext)`);
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 20_000);
    await session.display().screenshot(join(artifactsDir, 'vault-tool-note.png'));
    await app.stop();

    const check = tool(['check', '--password-fd', '0', vaultDir]);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    expect(check.stdout).toContain('0 errors, 0 warnings.');
    expect(check.stdout).toMatch(/1 sealed value inside them/);
    const withheld = join(workDir, 'export');
    expect(tool(['export', '--yes', '--password-fd', '0', vaultDir, withheld]).status).toBe(0);
    const plain = exportedNote(withheld);
    expect(plain.format).toBe('markdown');
    expect(plain.text).toBe('Ship \\*only\\* 1. what is tested, root: [secret not exported]');
    const revealed = join(workDir, 'export-with-secrets');
    expect(tool(['export', '--yes', '--include-secrets', '--password-fd', '0', vaultDir, revealed]).status).toBe(0);
    expect(exportedNote(revealed).text).toBe(`Ship \\*only\\* 1. what is tested, root: [secret]${SECRET}[/secret]`);

    // Killed right after an autosave: the manifest on disk is older, its journal holds the edit.
    app = await launch();
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    await app.click('nav-notes');
    await app.waitUntil('the note row', `!!${row(NOTE)}`);
    await app.evaluate(`${row(NOTE)}.click()`);
    await app.waitUntil('the note text', `${editor}?.textContent.includes('what is tested')`);
    await app.evaluate(`${editor}.editor.commands.focus('end')`);
    await typeIntoNote(app, ' and after the crash');
    app.process.kill('SIGKILL');
    await new Promise((done) => app.process.once('exit', done));
    await app.stop();

    const info = tool(['info', vaultDir]);
    expect(info.stdout).toMatch(/Journal: +manifest\.journal/);
    const afterCrash = tool(['check', '--password-fd', '0', vaultDir]);
    expect(afterCrash.status, afterCrash.stdout + afterCrash.stderr).toBe(0);
    expect(afterCrash.stdout).toContain('0 errors');
    const crashed = join(workDir, 'export-after-crash');
    expect(tool(['export', '--yes', '--password-fd', '0', vaultDir, crashed]).status).toBe(0);
    expect(exportedNote(crashed).text).toContain('and after the crash');
  });
});
