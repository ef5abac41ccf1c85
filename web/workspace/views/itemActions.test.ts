import { describe, expect, it } from 'vitest';
import type { WorkspaceItem } from '../model/types';
import { itemCopyFormats } from '../export/copyFormats';
import { testItem, testProject } from '../testing/workspaceFactories';
import { cloneDraft, copiesSecret, disabledToggle, moveTargets } from './itemActions';

const item: WorkspaceItem = {
  id: 'item-1',
  name: 'Orders DB',
  type: 'database',
  templateId: 'database',
  categoryId: 'infrastructure',
  environment: 'staging',
  status: 'disabled',
  tags: ['orders'],
  expiresAt: 2_000,
  rotationIntervalDays: 30,
  lastRotatedAt: 1_000,
  nextRotationAt: 1_000 + 30 * 86_400_000,
  lifecycleEvents: [{ id: 'e1', type: 'created', timestamp: 1 }],
  fields: { host: 'db.internal', password: 's3cret', metadata: { region: 'eu' } },
  workspaceId: 'project:p1',
  projectId: 'p1',
  createdAt: 1,
  updatedAt: 2,
  lastAccessedAt: 3,
  relatedDocIds: ['doc-1'],
};

const project = (id: string, name: string, archived = false) => testProject(id, { name, archived, projectType: 'personal' });

describe('clone', () => {
  it('drops identity, space, dates and history; a disabled original gives an active copy with the suffix', () => {
    const draft = cloneDraft(item, '副本');
    expect(draft).toEqual({
      name: 'Orders DB 副本',
      type: 'database',
      templateId: 'database',
      categoryId: 'infrastructure',
      environment: 'staging',
      status: 'active',
      tags: ['orders'],
      expiresAt: 2_000,
      rotationIntervalDays: 30,
      lifecycleEvents: [],
      fields: { host: 'db.internal', password: 's3cret', metadata: { region: 'eu' } },
      relatedDocIds: ['doc-1'],
    });
  });

  it('keeps any other status and shares nothing with the original', () => {
    const draft = cloneDraft({ ...item, status: 'expiring' }, 'copy');
    expect(draft.status).toBe('expiring');
    (draft.fields!.metadata as Record<string, string>).region = 'us';
    expect(item.fields.metadata).toEqual({ region: 'eu' });
  });
});

describe('move targets', () => {
  it('offers neither archived projects nor the item own project, sorted by name', () => {
    const projects = [project('p1', 'Own'), project('p2', 'Zeta'), project('p3', 'Old', true), project('p4', 'Alpha')];
    expect(moveTargets(projects, item).map((entry) => entry.id)).toEqual(['p4', 'p2']);
    expect(moveTargets([project('p1', 'Own'), project('p3', 'Old', true)], item)).toEqual([]);
  });

  it('offers every live project to a personal item', () => {
    expect(moveTargets([project('p1', 'Own')], { projectId: null }).map((entry) => entry.id)).toEqual(['p1']);
  });
});

describe('disabled toggle', () => {
  it('disables an active item and enables a disabled one, recording each', () => {
    const disabled = disabledToggle({ ...item, status: 'rotation-due' }, 50, 'e2');
    expect(disabled.status).toBe('disabled');
    expect(disabled.lifecycleEvents.at(-1)).toEqual({ id: 'e2', type: 'disabled', timestamp: 50 });
    const enabled = disabledToggle(item, 60, 'e3');
    expect(enabled.status).toBe('active');
    expect(enabled.lifecycleEvents.map((event) => event.type)).toEqual(['created', 'enabled']);
  });
});

describe('secret copies', () => {
  const server = (fields: WorkspaceItem['fields']) =>
    testItem('web-1', 'server', { templateId: 'server', fields: { host: 'web.example.com', port: '22', username: 'deploy', serverType: 'ssh', ...fields } });
  const secretFormats = (entry: WorkspaceItem) =>
    itemCopyFormats(entry, 'en-US')
      .filter((format) => !format.disabledReason)
      .map((format) => [format.id, copiesSecret(entry, format)]);

  it('treats every format of an item holding a secret as one, but the SSH command', () => {
    const withPassword = secretFormats(server({ authType: 'password', password: 'hunter2' }));
    expect(withPassword).toContainEqual(['ssh-command', false]);
    expect(withPassword).toContainEqual(['env', true]);
    expect(withPassword.filter(([id]) => id !== 'ssh-command').every(([, secret]) => secret)).toBe(true);
    // The password appears in some of them only encoded; the item decides, not the text.
    expect(copiesSecret(item, { id: 'connection-string' })).toBe(true);
  });

  it('copies the formats of an item without a secret as plain text', () => {
    expect(secretFormats(server({ authType: 'key' })).every(([, secret]) => !secret)).toBe(true);
    const pasted = testItem('pasted', 'custom', { fields: { url: 'https://example.com', apiToken: 'tok-1' } });
    expect(copiesSecret(pasted, { id: 'json' })).toBe(true);
  });
});
