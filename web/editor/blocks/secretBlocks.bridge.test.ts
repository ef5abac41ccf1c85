// @vitest-environment happy-dom
// The secret chip and the credential card over the real vault (libsodium, the
// host commands of zarel-bridge): what is typed is sealed, found in no vault
// file nor in anything made from the document, needs the password again after
// the session window, and is forgotten when the vault locks.
import type { Editor } from '@tiptap/core';
import { getActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { JSONContent } from '@tiptap/core';
import { nextTick } from 'vue';
import { serializeContent } from '../contentString';
import { toMarkdown } from '../markdown/markdownExport';
import { wechatClipboardContent } from '../page/copyForWechat';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { openVaultFixture, type VaultFixture } from '../../files/testing/vaultFixture';
import { unmountAll } from '../../shell/testing/pageMount';
import { encryptedValue, openForBlock, sealedOf, sealForBlock } from './shared/blockSecrets';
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

    const revealedEditor = innerEditor(root)!;
    await vault.lock();
    await settle();
    expect(testId(root, 'secret-chip')!.dataset.state).toBe('locked');
    expect(root.innerHTML).not.toContain(MARKER);
    // The chip's editor, gone, holds nothing of it either: something may keep an editor alive.
    expect(revealedEditor.state.doc.textContent).toBe('');
    expect(JSON.stringify(revealedEditor.options.content)).not.toContain(MARKER);
  });

  it('opens in another document and takes its key, says so when its document is gone, and shows the integrity error when its id was removed', async () => {
    const { files, vault } = fixture.stores();
    /** A chip sealed in a document of its own, as it would be copied from there. */
    async function chipSealedIn(name: string): Promise<{ docId: string; attrs: Record<string, unknown> }> {
      const source = await files.createFile(name, 'root_notes');
      vault.setCurrentDocId(source.id);
      const { editor, root } = await mountBlockEditor([{ type: 'paragraph', content: [{ type: 'secretBlock' }] }], { pinia: getActivePinia() });
      await vi.waitFor(() => expect(innerEditor(root)).toBeTruthy(), WAIT);
      innerEditor(root)!.commands.insertContent(MARKER);
      await vi.waitFor(() => expect(editor.state.doc.firstChild!.firstChild!.attrs.ciphertext).toBeTruthy(), WAIT);
      const attrs = { ...editor.state.doc.firstChild!.firstChild!.attrs };
      unmountAll();
      return { docId: source.id, attrs };
    }
    const kept = await chipSealedIn('Kept source.md');
    const purged = await chipSealedIn('Purged source.md');
    await files.permanentlyDeleteNode(purged.docId);

    vault.setCurrentDocId(docId);
    const chips = [kept.attrs, purged.attrs, { ...kept.attrs, id: null }].map((attrs) => ({ type: 'paragraph', content: [{ type: 'secretBlock', attrs }] }));
    const copied = await mountBlockEditor(chips, { pinia: getActivePinia() });
    const [copy, orphan, damaged] = [...copied.root.querySelectorAll<HTMLElement>('[data-testid="secret-chip"]')];
    testId(copy!, 'secret-chip-unlock')!.click();
    await vi.waitFor(() => expect(innerEditor(copy!)?.getText()).toBe(MARKER), WAIT);
    // Opened here, it is sealed again with this document's key: it outlives its source.
    await vi.waitFor(() => expect(copied.editor.state.doc.firstChild!.firstChild!.attrs.docId).toBe(docId), WAIT);
    const moved = { ...copied.editor.state.doc.firstChild!.firstChild!.attrs };
    expect(moved.ciphertext).not.toBe(kept.attrs.ciphertext);

    testId(orphan!, 'secret-chip-unlock')!.click();
    await vi.waitFor(() => expect(testId(orphan!, 'secret-chip-error')?.textContent).toBe('封存此内容的文档已不在此保险箱中（可能已被永久删除），无法解锁'), WAIT);
    expect(innerEditor(orphan!)).toBeFalsy();
    testId(damaged!, 'secret-chip-unlock')!.click();
    await settle();
    expect(testId(damaged!, 'secret-chip-error')?.textContent).toBe('数据完整性错误：Block ID 丢失');
    expect(innerEditor(damaged!)).toBeFalsy();
    unmountAll();

    await files.permanentlyDeleteNode(kept.docId);
    const reopened = await mountBlockEditor([{ type: 'paragraph', content: [{ type: 'secretBlock', attrs: moved }] }], { pinia: getActivePinia() });
    testId(reopened.root, 'secret-chip-unlock')!.click();
    await vi.waitFor(() => expect(innerEditor(reopened.root)?.getText()).toBe(MARKER), WAIT);
  });
});

describe('cards copied into another document', () => {
  const VALUES = { credentialBlock: 'cred-copied-J4', serviceBlock: 'svc-copied-M8', aiProviderBlock: 'ai-copied-R2' };

  /** A credential, a service and an AI-provider card whose values were sealed in document `source`. */
  async function cardsSealedIn(source: string): Promise<JSONContent[]> {
    const { vault } = fixture.stores();
    const seal = async (blockId: string, text: string) => encryptedValue(await sealForBlock(vault, blockId, text, source));
    const secret = async (blockId: string, text: string) => [{ id: `${blockId}-s`, kind: 'password', label: 'Value', encrypted: await seal(blockId, text), security: { masked: true, copyable: true } }];
    const card = (type: string, id: string, data: Record<string, unknown>): JSONContent => ({ type, attrs: { id, data: { id, meta: { name: id, title: id }, fields: [], ...data, docId: source } } });
    return [
      card('credentialBlock', 'cred-1', { type: 'credential', secrets: await secret('cred-1', VALUES.credentialBlock) }),
      card('serviceBlock', 'svc-1', { type: 'service', secrets: await secret('svc-1', VALUES.serviceBlock) }),
      card('aiProviderBlock', 'ai-1', { type: 'aiProvider', config: { baseUrl: '', models: [] }, secrets: { apiKey: { encrypted: await seal('ai-1', VALUES.aiProviderBlock), pendingValue: '' } } }),
    ];
  }

  /** Reveals the three cards and gives the values they show. */
  async function revealed(root: HTMLElement): Promise<string[]> {
    testId(root, 'credential-card-reveal-all')!.click();
    await answerPrompt(PASSWORD);
    testId(root, 'service-card-reveal')!.click();
    testId(root, 'ai-card-reveal')!.click();
    await vi.waitFor(() => expect(testId(root, 'ai-card-api-key')).not.toBeNull(), WAIT);
    await vi.waitFor(() => expect(testId(root, 'credential-card-value')).not.toBeNull(), WAIT);
    await vi.waitFor(() => expect(testId(root, 'service-card-secret-input')).not.toBeNull(), WAIT);
    return [
      testId(root, 'credential-card-value')!.textContent!,
      (testId(root, 'service-card-secret-input') as HTMLInputElement).value,
      (testId(root, 'ai-card-api-key') as HTMLInputElement).value,
    ];
  }

  it('open with the key of the document they came from, take their new one on first use, and outlive the source', async () => {
    const { files, vault } = fixture.stores();
    const source = await files.createFile('Card source.md', 'root_notes');
    const copies = await cardsSealedIn(source.id);
    vault.setCurrentDocId(docId);

    const { editor, root } = await mountBlockEditor(copies, { pinia: getActivePinia() });
    await vi.waitFor(() => expect(testId(root, 'credential-card')!.dataset.state).toBe('open'), WAIT);
    expect(await revealed(root)).toEqual(Object.values(VALUES));
    const cards = editor.getJSON().content!.filter((node) => node.type !== 'paragraph');
    expect(cards.map((node) => node.attrs!.data.docId)).toEqual([docId, docId, docId]);
    for (const form of await savedForms(editor)) for (const value of Object.values(VALUES)) expect(form).not.toContain(value);
    unmountAll();

    await files.permanentlyDeleteNode(source.id);
    const again = await mountBlockEditor(cards, { pinia: getActivePinia() });
    await vi.waitFor(() => expect(testId(again.root, 'credential-card')!.dataset.state).toBe('open'), WAIT);
    expect(await revealed(again.root)).toEqual(Object.values(VALUES));
  });

  it('say why they cannot open when the document they came from is gone', async () => {
    const { files, vault } = fixture.stores();
    const source = await files.createFile('Purged card source.md', 'root_notes');
    const copies = await cardsSealedIn(source.id);
    await files.permanentlyDeleteNode(source.id);
    vault.setCurrentDocId(docId);

    const { root } = await mountBlockEditor(copies, { pinia: getActivePinia() });
    const gone = '封存此内容的文档已不在此保险箱中（可能已被永久删除），无法解锁';
    await vi.waitFor(() => expect(testId(root, 'credential-card-subtitle')?.textContent).toBe(gone), WAIT);
    expect(testId(root, 'credential-card')!.dataset.state).toBe('locked');
    testId(root, 'service-card-reveal')!.click();
    testId(root, 'ai-card-reveal')!.click();
    await vi.waitFor(() => expect(testId(root, 'service-card-subtitle')?.textContent).toBe(gone), WAIT);
    await vi.waitFor(() => expect(testId(root, 'ai-card-subtitle')?.textContent).toBe(gone), WAIT);
    expect(testId(root, 'service-card')!.dataset.state).toBe('error');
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
    // The card names the document whose key sealed it, so that a copy of it opens elsewhere.
    expect(card().attrs.data.docId).toBe(docId);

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

describe('an AI provider card', () => {
  const KEY = 'sk-ai-marker-W3n8';

  it('seals its key as typed, the last keystroke winning, keeps it out of every form, copies it as a secret and forgets it at lock', async () => {
    const { vault } = fixture.stores();
    const { editor, root } = await mountBlockEditor([{ type: 'paragraph' }], { pinia: getActivePinia() });
    editor.commands.insertBlockPreset('ai:openai');
    const card = () => editor.state.doc.content.content.find((node) => node.type.name === 'aiProviderBlock')!;
    // Put in while the vault is unlocked: it opens revealed.
    await vi.waitFor(() => expect(testId(root, 'ai-card-api-key')).not.toBeNull(), WAIT);

    // Keys typed faster than each is sealed: whatever order the seals end in, the last value is the one kept.
    const field = testId(root, 'ai-card-api-key') as HTMLInputElement;
    for (let length = 1; length <= KEY.length; length++) {
      field.value = KEY.slice(0, length);
      field.dispatchEvent(new Event('input'));
    }
    await vi.waitFor(async () => {
      const sealed = card().attrs.data.secrets.apiKey.encrypted;
      expect(await openForBlock(vault, card().attrs.id, sealedOf(sealed))).toBe(KEY);
    }, WAIT);
    expect(card().attrs.data.docId).toBe(docId);
    for (const form of await savedForms(editor)) expect(form).not.toContain(KEY);

    // Models: added, switched off and removed, all written into the card.
    testId(root, 'ai-card-add-model')!.click();
    await settle();
    const models = () => card().attrs.data.config.models as { name: string; enabled: boolean }[];
    expect(models().map((model) => model.name)).toEqual(['gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', '']);
    const checkbox = root.querySelector<HTMLInputElement>('[data-testid=ai-card-model] input[type=checkbox]')!;
    checkbox.checked = false;
    checkbox.dispatchEvent(new Event('change'));
    await settle();
    expect(models()[0]!.enabled).toBe(false);

    const copied: string[] = [];
    vi.spyOn(runtimeBridge.clipboard, 'writeSecret').mockImplementation(async (text) => {
      copied.push(text);
      return { clearAfterSeconds: 30 };
    });
    testId(root, 'ai-card-copy-key')!.click();
    await vi.waitFor(() => expect(copied).toEqual([KEY]), WAIT);

    await vault.lock();
    await settle();
    expect(testId(root, 'ai-card')!.dataset.state).toBe('locked');
    expect(root.innerHTML).not.toContain(KEY);
    // The field, gone, holds nothing of it either: the web engine keeps fields typed into alive.
    expect(field.value).toBe('');
    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    vault.setCurrentDocId(docId);
    await settle();
    testId(root, 'ai-card-reveal')!.click();
    await vi.waitFor(() => expect((testId(root, 'ai-card-api-key') as HTMLInputElement | null)?.value).toBe(KEY), WAIT);
  });

  // A model list with holes (another program's, a damaged file) broke the card as it opened, and
  // with it the whole editor: the page showed an empty document that the next save wrote over.
  it('opens with the models it can read when its list holds other things', async () => {
    const damaged = { id: 'ai-damaged', data: { id: 'ai-damaged', type: 'aiProvider', meta: { name: 'Damaged' }, config: { baseUrl: '', models: [null, 'gpt-x', 3, { id: 'm1', name: 'gpt-4o' }] } } };
    const { editor, root } = await mountBlockEditor([{ type: 'aiProviderBlock', attrs: damaged }, { type: 'paragraph', content: [{ type: 'text', text: 'after the card' }] }], { pinia: getActivePinia() });
    await vi.waitFor(() => expect(testId(root, 'ai-card')?.dataset.state).toBe('open'), WAIT);
    testId(root, 'ai-card-reveal')!.click();
    await vi.waitFor(() => expect(testId(root, 'ai-card')!.dataset.state).toBe('revealed'), WAIT);
    expect([...root.querySelectorAll<HTMLInputElement>('[data-testid=ai-card-model] input[type=text]')].map((input) => input.value)).toEqual(['gpt-4o']);
    expect(root.textContent).toContain('after the card');
    expect(editor.getText()).toContain('after the card');
  });
});

describe('a revealed secret copied or cut with the keyboard', () => {
  /** Dispatches the clipboard event the browser sends for Ctrl+C or Ctrl+X; true when the page's own copy was stopped. */
  function press(type: 'copy' | 'cut', target: Element): boolean {
    const event = new Event(type, { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it('goes through the secret copy, as the copy buttons do, and a cut takes the selection out', async () => {
    const copied: string[] = [];
    vi.spyOn(runtimeBridge.clipboard, 'writeSecret').mockImplementation(async (text) => {
      copied.push(text);
      return { clearAfterSeconds: 30 };
    });
    const { editor, root } = await mountBlockEditor([{ type: 'paragraph', content: [{ type: 'text', text: 'key: ' }, { type: 'secretBlock' }] }], { pinia: getActivePinia() });
    editor.chain().focus('end').insertBlockPreset('service:database').run();
    editor.chain().focus('end').insertBlockPreset('ai:openai').run();
    await vi.waitFor(() => expect(innerEditor(root)).toBeTruthy(), WAIT);
    await vi.waitFor(() => expect(testId(root, 'service-card-secret-input')).not.toBeNull(), WAIT);
    await vi.waitFor(() => expect(testId(root, 'ai-card-api-key')).not.toBeNull(), WAIT);

    // The chip's own editor: its selection.
    const chip = innerEditor(root)!;
    chip.commands.insertContent('chip-kbd-Y5');
    chip.commands.selectAll();
    expect(press('copy', chip.view.dom)).toBe(true);
    expect(press('cut', chip.view.dom)).toBe(true);
    expect(chip.getText()).toBe('');

    // The fields: the part selected, and a cut reseals what is left.
    const field = (id: string, selected: string, rest: string) => {
      const input = testId(root, id) as HTMLInputElement;
      input.value = selected + rest;
      input.dispatchEvent(new Event('input'));
      input.setSelectionRange(0, selected.length);
      return input;
    };
    const service = field('service-card-secret-input', 'svc-kbd-P2', ' rest');
    expect(press('copy', service)).toBe(true);
    expect(press('cut', service)).toBe(true);
    expect(service.value).toBe(' rest');
    const secrets = () => editor.state.doc.content.content.find((node) => node.type.name === 'serviceBlock')!.attrs;
    await vi.waitFor(async () => expect(await openForBlock(fixture.stores().vault, secrets().id, sealedOf(secrets().data.secrets[0].encrypted))).toBe(' rest'), WAIT);
    expect(press('copy', field('ai-card-api-key', 'sk-kbd-Q8', ' rest'))).toBe(true);

    await vi.waitFor(() => expect(copied).toEqual(['chip-kbd-Y5', 'chip-kbd-Y5', 'svc-kbd-P2', 'svc-kbd-P2', 'sk-kbd-Q8']), WAIT);
  });
});
