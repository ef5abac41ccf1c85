// @vitest-environment happy-dom
// The item form as a user changes it: the port follows the database kind
// unless the user chose one, and another provider starts with empty values.
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { changeField as change, fieldOf as field, mountInPage, unmountAll } from '../../shell/testing/pageMount';
import { draftFromTemplate } from '../model/drafts';
import type { ItemDraft } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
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

  it('names what is missing instead of saving', async () => {
    const root = await openForm(draftFromTemplate('database', getTemplate('database')));
    await change(root, 'item-field-name', 'Orders');
    (root.ownerDocument.querySelector('[data-testid="item-form-save"]') as HTMLButtonElement).click();
    await nextTick();
    expect(root.ownerDocument.querySelector('[data-testid="item-form-error"]')?.textContent).toBe('请填写 主机');
  });
});
