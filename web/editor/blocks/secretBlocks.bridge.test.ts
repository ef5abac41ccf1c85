// @vitest-environment happy-dom
// The secret chip and the credential card over the real vault (libsodium, the
// host commands of zarel-bridge): what is typed is sealed, found in no vault
// file nor in anything made from the document, needs the password again after
// the session window, and is forgotten when the vault locks.
import type { Editor } from '@tiptap/core';
import { getActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { serializeContent } from '../contentString';
import { toMarkdown } from '../markdown/markdownExport';
import { wechatClipboardContent } from '../page/copyForWechat';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { openVaultFixture, type VaultFixture } from '../../files/testing/vaultFixture';
import { unmountAll } from '../../shell/testing/pageMount';
import { mountBlockEditor, settle } from './testing/blockEditor';

// Key derivations and the bridge's writes take their time on a busy machine.
vi.setConfig({ testTimeout: 120_000 });
const WAIT = { timeout: 20_000 };

const PASSWORD = 'blocks bridge password';
const MARKER = 'chip-marker-Q7Zx';
const CARD_MARKER = 'card-marker-K2Lp';

let fixture: VaultFixture;
let docId: string;

beforeAll(async () => {
  fixture = await openVaultFixture(PASSWORD);
  const { files, vault } = fixture.stores();
  docId = (await files.createFile('Secrets.md', 'root_notes')).id;
  vault.setCurrentDocId(docId);
});
afterAll(async () => {
  unmountAll();
  await fixture?.stop();
});
beforeEach(async () => {
  unmountAll();
  await fixture.reset();
  fixture.stores().vault.setCurrentDocId(docId);
});

const testId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const innerEditor = (root: ParentNode) => (testId(root, 'secret-chip-editor')?.querySelector('.ProseMirror') as (HTMLElement & { editor?: Editor }) | null)?.editor;

/** Saves the document as the editor holds it and gives everything that is made from it. */
async function savedForms(editor: Editor): Promise<string[]> {
  const { files } = fixture.stores();
  const content = serializeContent(editor.state.doc);
  await files.updateFileContent(docId, content);
  const chat = wechatClipboardContent(content);
  return [content, await files.loadContent(docId), toMarkdown(content), chat.html, chat.text, editor.getText()];
}

async function answerPrompt(password: string) {
  await vi.waitFor(() => expect(testId(document, 'password-prompt-input')).not.toBeNull(), WAIT);
  const input = testId(document, 'password-prompt-input') as HTMLInputElement;
  input.value = password;
  input.dispatchEvent(new Event('input'));
  testId(document, 'password-prompt-confirm')!.click();
  await nextTick();
  // The check derives a key and asks the host, which takes its time on a busy machine: wait for its answer.
  await vi.waitFor(() => expect((testId(document, 'password-prompt-confirm') as HTMLButtonElement | null)?.disabled ?? false).toBe(false), WAIT);
  await settle();
}

describe('a secret chip', () => {
  it('seals what is typed, keeps it out of every file and form of the document, asks again after the session window and forgets it at lock', async () => {
    const { editor, root } = await mountBlockEditor([{ type: 'paragraph', content: [{ type: 'text', text: 'key: ' }, { type: 'secretBlock' }] }], { pinia: getActivePinia() });
    // Inserted while the vault is unlocked: it opens empty.
    await vi.waitFor(() => expect(innerEditor(root)).toBeTruthy(), WAIT);
    innerEditor(root)!.commands.insertContent(MARKER);
    await vi.waitFor(() => expect(editor.state.doc.firstChild!.child(1).attrs.ciphertext).toBeTruthy(), WAIT);
    const chip = editor.state.doc.firstChild!.child(1).attrs;
    expect(chip).toMatchObject({ docId, id: expect.stringMatching(/^[0-9a-f-]{36}$/) });

    for (const form of await savedForms(editor)) expect(form).not.toContain(MARKER);
    expect(await fixture.anyFileContains(fixture.folder, MARKER)).toBe(false);

    // Hidden, then revealed after the session window: the password is asked, a wrong one refused.
    testId(root, 'secret-chip-hide')!.click();
    await settle();
    expect(root.textContent).not.toContain(MARKER);
    const { vault } = fixture.stores();
    vault.lastVerifiedTime = Date.now() - 6 * 60_000;
    testId(root, 'secret-chip-unlock')!.click();
    await answerPrompt('not the password');
    expect(testId(document, 'password-prompt-error')?.textContent).toBe('密码错误');
    await answerPrompt(PASSWORD);
    await vi.waitFor(() => expect(innerEditor(root)?.getText()).toBe(MARKER), WAIT);

    // Within the window a second reveal asks nothing.
    testId(root, 'secret-chip-hide')!.click();
    await settle();
    testId(root, 'secret-chip-unlock')!.click();
    await vi.waitFor(() => expect(innerEditor(root)?.getText()).toBe(MARKER), WAIT);
    expect(testId(document, 'password-prompt')).toBeNull();

    await vault.lock();
    await settle();
    expect(testId(root, 'secret-chip')!.dataset.state).toBe('locked');
    expect(root.innerHTML).not.toContain(MARKER);
  });

  it('opens in another document, and shows the integrity error when its id was removed', async () => {
    const { files, vault } = fixture.stores();
    const first = await mountBlockEditor([{ type: 'paragraph', content: [{ type: 'secretBlock' }] }], { pinia: getActivePinia() });
    await vi.waitFor(() => expect(innerEditor(first.root)).toBeTruthy(), WAIT);
    innerEditor(first.root)!.commands.insertContent(MARKER);
    await vi.waitFor(() => expect(first.editor.state.doc.firstChild!.firstChild!.attrs.ciphertext).toBeTruthy(), WAIT);
    const sealed = { ...first.editor.state.doc.firstChild!.firstChild!.attrs };
    unmountAll();

    const other = await files.createFile('Elsewhere.md', 'root_notes');
    vault.setCurrentDocId(other.id);
    const copied = await mountBlockEditor(
      [
        { type: 'paragraph', content: [{ type: 'secretBlock', attrs: sealed }] },
        { type: 'paragraph', content: [{ type: 'secretBlock', attrs: { ...sealed, id: null } }] },
      ],
      { pinia: getActivePinia() },
    );
    const [copy, damaged] = [...copied.root.querySelectorAll<HTMLElement>('[data-testid="secret-chip"]')];
    testId(copy!, 'secret-chip-unlock')!.click();
    await vi.waitFor(() => expect(innerEditor(copy!)?.getText()).toBe(MARKER), WAIT);
    testId(damaged!, 'secret-chip-unlock')!.click();
    await settle();
    expect(testId(damaged!, 'secret-chip-error')?.textContent).toBe('数据完整性错误：Block ID 丢失');
    expect(innerEditor(damaged!)).toBeFalsy();
  });
});

describe('a credential card', () => {
  it('seals template values at unlock and new values when saved, keeping them out of every file and form; copying asks each time', async () => {
    const { vault } = fixture.stores();
    await vault.lock();
    const { editor, root } = await mountBlockEditor([{ type: 'paragraph' }], { pinia: getActivePinia() });
    editor.commands.insertBlockPreset('credential:aws');
    const card = () => editor.state.doc.content.content.find((node) => node.type.name === 'credentialBlock')!;
    await settle();
    expect(testId(root, 'credential-card')!.dataset.state).toBe('locked');
    expect(card().attrs.data.secrets.map((secret: { pendingValue?: string }) => secret.pendingValue)).toEqual(['', '']);

    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    vault.setCurrentDocId(docId);
    await vi.waitFor(() => expect(testId(root, 'credential-card')!.dataset.state).toBe('open'), WAIT);
    await vi.waitFor(() => expect(card().attrs.data.secrets.every((secret: object) => !('pendingValue' in secret))).toBe(true), WAIT);
    expect(card().attrs.data.secrets.every((secret: { encrypted: { ciphertext: string } }) => secret.encrypted.ciphertext)).toBe(true);

    // A new value through the editing dialog.
    testId(root, 'credential-card-add')!.click();
    await vi.waitFor(() => expect(testId(document, 'credential-edit-input')).not.toBeNull(), WAIT);
    const input = testId(document, 'credential-edit-input') as HTMLInputElement;
    input.value = CARD_MARKER;
    input.dispatchEvent(new Event('input'));
    testId(document, 'credential-edit-save')!.click();
    await vi.waitFor(() => expect(card().attrs.data.secrets).toHaveLength(3), WAIT);
    await vi.waitFor(() => expect(testId(document, 'credential-edit')).toBeNull(), WAIT);
    for (const form of await savedForms(editor)) expect(form).not.toContain(CARD_MARKER);
    expect(await fixture.anyFileContains(fixture.folder, CARD_MARKER)).toBe(false);

    // Copying asks for the password every time, within the session window too, and goes
    // through the host's clearing secret copy (the headless bridge has no clipboard to read).
    const copied: string[] = [];
    vi.spyOn(runtimeBridge.clipboard, 'writeSecret').mockImplementation(async (text) => {
      copied.push(text);
      return { clearAfterSeconds: 30 };
    });
    for (let round = 0; round < 2; round++) {
      [...root.querySelectorAll<HTMLElement>('[data-testid="credential-card-copy"]')][2]!.click();
      await answerPrompt(PASSWORD);
      await vi.waitFor(() => expect(copied).toHaveLength(round + 1), WAIT);
    }
    expect(copied).toEqual([CARD_MARKER, CARD_MARKER]);

    await vault.lock();
    await settle();
    expect(testId(root, 'credential-card')!.dataset.state).toBe('locked');
    expect(root.innerHTML).not.toContain(CARD_MARKER);
  });
});
