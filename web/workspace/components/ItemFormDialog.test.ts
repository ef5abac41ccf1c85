// @vitest-environment happy-dom
// The item form as a user changes it: the port follows the database kind
// unless the user chose one, and another provider starts with empty values.
import { getActivePinia } from 'pinia';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { changeField as change, fieldOf as field, mountInPage, unmountAll } from '../../shell/testing/pageMount';
import { draftFromTemplate } from '../model/drafts';
import type { ItemDraft } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import { bridgeMissing } from '../../runtime/testing/bridgeProcess';
import { openWorkspaceFixture, type WorkspaceFixture } from '../testing/workspaceFixture';
import ItemFormDialog from './ItemFormDialog.vue';

async function openForm(draft: ItemDraft): Promise<HTMLElement> {
  return (await mountInPage(ItemFormDialog, { draft })).root;
}

afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
});

describe('item form', () => {
  it('moves the port with the database kind until the user picks a port of their own', async () => {
    const root = await openForm(draftFromTemplate('database', getTemplate('database')));
    expect(field(root, 'item-field-port').value).toBe('3306');
    await change(root, 'item-field-dbType', 'postgresql');
    expect(field(root, 'item-field-port').value).toBe('5432');
    await change(root, 'item-field-port', '6432');
    await change(root, 'item-field-dbType', 'mongodb');
    expect(field(root, 'item-field-port').value).toBe('6432');
  });

  it('hides host fields for SQLite and shows the file path instead', async () => {
    const root = await openForm(draftFromTemplate('database', getTemplate('database')));
    await change(root, 'item-field-dbType', 'sqlite');
    expect(field(root, 'item-field-host')).toBeNull();
    expect(field(root, 'item-field-filePath')).not.toBeNull();
  });

  it('shows the chosen provider own fields, empties them on another choice, and offers the account fields for "other"', async () => {
    const root = await openForm(draftFromTemplate('platform', getTemplate('payment')));
    await change(root, 'item-form-provider', 'stripe');
    await change(root, 'item-field-metadata-secretKey', 'sk_live_1');
    expect(field(root, 'item-field-metadata-secretKey').type).toBe('password');
    expect(field(root, 'item-field-credential')).toBeNull();
    await change(root, 'item-form-provider', 'paypal');
    expect(field(root, 'item-field-metadata-secretKey')).toBeNull();
    expect(field(root, 'item-field-metadata-clientSecret').value).toBe('');
    await change(root, 'item-form-provider', '__other__');
    expect(field(root, 'item-field-provider').value).toBe('');
    expect(field(root, 'item-field-credential')).not.toBeNull();
  });

  it('fills a secret field from the generator, with the sets and length chosen', async () => {
    const root = await openForm(draftFromTemplate('account', getTemplate('login-account')));
    (root.ownerDocument.querySelector('[data-testid="item-field-password-generate"]') as HTMLButtonElement).click();
    await nextTick();
    await change(root, 'generator-length', '32');
    (root.ownerDocument.querySelector('[data-testid="generator-set-symbols"]') as HTMLInputElement).click();
    await nextTick();
    const generated = root.ownerDocument.querySelector('[data-testid="generator-value"]')!.textContent!;
    expect(generated).toMatch(/^[A-Za-z0-9]{32}$/);
    (root.ownerDocument.querySelector('[data-testid="generator-use"]') as HTMLButtonElement).click();
    await nextTick();
    expect(field(root, 'item-field-password').value).toBe(generated);
    expect(root.ownerDocument.querySelector('[data-testid="secret-generator"]')).toBeNull();
    // A certificate or private key is pasted, never generated.
    const server = await openForm(draftFromTemplate('devaccess', getTemplate('tls-certificate')));
    expect(server.ownerDocument.querySelector('[data-testid="item-field-secret-generate"]')).toBeNull();
  });

  it('names what is missing instead of saving', async () => {
    const root = await openForm(draftFromTemplate('database', getTemplate('database')));
    await change(root, 'item-field-name', 'Orders');
    (root.ownerDocument.querySelector('[data-testid="item-form-save"]') as HTMLButtonElement).click();
    await nextTick();
    expect(root.ownerDocument.querySelector('[data-testid="item-form-error"]')?.textContent).toBe('请填写 主机');
  });
});

describe.skipIf(bridgeMissing)('item form over a real vault', { timeout: 60_000 }, () => {
  let fixture: WorkspaceFixture;

  beforeAll(async () => {
    fixture = await openWorkspaceFixture('item form password');
  }, 120_000);

  afterAll(async () => {
    await fixture?.stop();
  });

  it('tells that the item was deleted meanwhile and saves the form as a new item', async () => {
    const { workspace } = await fixture.openWorkspace();
    workspace.setWorkspaceScope('personal');
    const item = await workspace.addItemToCurrentContext({ type: 'account', templateId: 'login-account', name: 'Mail', fields: { username: 'ann', password: 'old-pw' } });
    const saved = vi.fn();
    const { root } = await mountInPage(ItemFormDialog, { draft: structuredClone(item), itemId: item.id, onSaved: saved }, getActivePinia()!);
    await change(root, 'item-field-password', 'new-pw');
    await workspace.deleteItemInCurrentContext(item.id);

    (root.querySelector('[data-testid="item-form-save"]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(root.ownerDocument.querySelector('[data-testid="item-form-error"]')?.textContent).toContain('已被删除'));
    expect(saved).not.toHaveBeenCalled();
    (root.querySelector('[data-testid="item-form-save-as-new"]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(saved).toHaveBeenCalledWith(expect.objectContaining({ name: 'Mail' }), true));
    expect(workspace.currentItems.map((entry) => [entry.name, entry.fields.password])).toEqual([['Mail', 'new-pw']]);
  });
});
