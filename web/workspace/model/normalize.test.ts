import { describe, expect, it } from 'vitest';
import { newItemDraft } from './drafts';
import { setDraftField } from './fieldValues';
import { LOCAL_USAGE_LIMIT, normalizeLocalUsage, recordUse } from './localUsage';
import { computeFields, normalizeItem, normalizeProject, normalizeWorkspaceData, PERSONAL_SCOPE, projectScope } from './normalize';
import type { WorkspaceItem } from './types';
import { upgradeWorkspaceData } from './upgrade';
import { validateItem } from './validation';
import { checkPackage, summarizePackage } from './workspacePackage';

const NOW = 1_700_000_000_000;
const DAY = 86_400_000;

/** Reads a version-2 style record the way the store does: upgrade, then normalise. */
function load(raw: unknown) {
  const { data, migrated } = upgradeWorkspaceData(raw);
  return { data: normalizeWorkspaceData(data, NOW), migrated };
}

function item(raw: Record<string, unknown>, scope = PERSONAL_SCOPE): WorkspaceItem {
  const normalized = normalizeItem(raw, 0, scope, NOW);
  if (!normalized) throw new Error('item was dropped');
  return normalized;
}

describe('project normalisation', () => {
  it('trims, fills and corrects each field, and drops a project without a name', () => {
    expect(
      normalizeProject(
        { id: ' p1 ', name: ' Shop ', affiliation: ' ACME ', projectType: 'galaxy', tags: [' a', 'a', '', 'b', 3], createdAt: -5 },
        NOW,
      ),
    ).toEqual({
      id: 'p1',
      name: 'Shop',
      affiliation: 'ACME',
      projectType: 'personal',
      tags: ['a', 'b'],
      description: '',
      archived: false,
      createdAt: NOW,
      updatedAt: NOW,
    });
    expect(normalizeProject({ id: 'p2', name: '   ' }, NOW)).toBeNull();
    expect(normalizeProject({ name: 'New' }, NOW)?.id).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe('item normalisation', () => {
  it('applies the rule of every item field', () => {
    const normalized = item(
      {
        id: '  ',
        name: ' Primary DB ',
        type: 'database',
        templateId: 'retired-template',
        categoryId: 'stale',
        environment: 'moon',
        status: 'sleeping',
        tags: ['db', ' db ', ''],
        lastRotatedAt: NOW - 10 * DAY,
        rotationIntervalDays: 30,
        nextRotationAt: 1,
        lifecycleEvents: [
          { id: 'e1', type: 'created' },
          { id: '', type: 'created', timestamp: 5 },
          { id: 'e3', type: 'exploded', timestamp: 5 },
          { id: 'e4', type: 'rotated', timestamp: 7, note: 'quarterly' },
        ],
        fields: { host: 'db.internal', port: 5432 },
        createdAt: 'yesterday',
        relatedDocIds: [' d1 ', 'd1'],
      },
      projectScope('p1'),
    );
    expect(normalized).toMatchObject({
      id: 'p1-0',
      name: 'Primary DB',
      templateId: 'database',
      categoryId: 'infrastructure',
      environment: 'production',
      status: 'active',
      tags: ['db'],
      nextRotationAt: NOW + 20 * DAY,
      lifecycleEvents: [
        { id: 'e1', type: 'created', timestamp: NOW },
        { id: 'e4', type: 'rotated', timestamp: 7, note: 'quarterly' },
      ],
      workspaceId: 'project:p1',
      projectId: 'p1',
      createdAt: NOW,
      updatedAt: NOW,
      relatedDocIds: ['d1'],
    });
    expect(normalized).not.toHaveProperty('lastAccessedAt');
    expect(normalizeItem({ name: 'No type', type: ' ' }, 0, PERSONAL_SCOPE, NOW)).toBeNull();
    expect(item({ type: 'server', relatedDocIds: [] })).not.toHaveProperty('relatedDocIds');
    expect(item({ id: '', type: 'server' }).id).toBe('personal-0');
  });

  it('keeps one entry per template field, field values before top-level ones, and any other value', () => {
    const fields = computeFields(
      { type: 'server', host: 'top.example', username: 'top-user', fields: { username: 'root', extra: { depth: [1, 'two'] } }, legacyFlag: true },
      undefined,
    );
    expect(fields).toEqual({ host: 'top.example', username: 'root', extra: { depth: [1, 'two'] }, legacyFlag: true });

    const server = item({ type: 'server', templateId: 'server', host: 'top.example', fields: { username: 'root', legacyFlag: true } });
    expect(server.fields).toEqual({
      serverType: '',
      host: 'top.example',
      port: '',
      username: 'root',
      authType: '',
      password: '',
      privateKey: '',
      note: '',
      legacyFlag: true,
    });
    expect(server).not.toHaveProperty('host');
  });

  it('gathers the provider values of a platform item into metadata', () => {
    const storage = item({
      type: 'platform',
      templateId: 'object-storage',
      fields: { provider: 'aws', endpoint: 'https://s3.example.com', secretAccessKey: 'sk-top', metadata: { accessKeyId: 'AKIA1' } },
    });
    expect(storage.fields.metadata).toEqual({ accessKeyId: 'AKIA1', secretAccessKey: 'sk-top' });
    expect(storage.fields).not.toHaveProperty('secretAccessKey');
  });

  it('drops values JSON cannot keep and never lets a key reach the prototype', () => {
    const raw = JSON.parse(
      '{"type":"apikey","templateId":"custom-x","fields":{"__proto__":{"polluted":true},"ok":"yes","nested":{"__proto__":{"p":1},"k":2}},"__proto__":{"polluted":true}}',
    ) as Record<string, unknown>;
    const normalized = item({ ...raw, inf: Infinity, fn: () => 1, missing: undefined });
    expect(normalized.fields).toMatchObject({ ok: 'yes', nested: { k: 2 } });
    expect(Object.keys(normalized.fields)).not.toContain('__proto__');
    expect(Object.keys(normalized.fields.nested as object)).toEqual(['k']);
    expect(normalized.fields).not.toHaveProperty('inf');
    expect(normalized.fields).not.toHaveProperty('fn');
    expect(Object.getPrototypeOf(normalized.fields)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(normalized.templateId).toBe('access-credential');
  });
});

describe('workspace data normalisation and upgrade', () => {
  it.each([
    [
      'an ssh-key item becomes an ssh server with key auth and port 22',
      { templateId: 'ssh-key', type: 'devaccess', name: 'Bastion', host: '10.0.0.1', privateKey: 'PEM' },
      { type: 'server', templateId: 'server', categoryId: 'infrastructure' },
      { serverType: 'ssh', authType: 'key', port: 22, host: '10.0.0.1', privateKey: 'PEM' },
    ],
    [
      'a container cluster with a key becomes a kubernetes server with key auth',
      { templateId: 'container-cluster', type: 'server', name: 'K8s', privateKey: 'PEM', port: '6443' },
      { type: 'server', templateId: 'server' },
      { serverType: 'kubernetes', authType: 'key', port: 6443 },
    ],
    [
      'a container cluster without a key uses password auth',
      { templateId: 'container-cluster', type: 'server', name: 'K8s' },
      { templateId: 'server' },
      { serverType: 'kubernetes', authType: 'password', port: 22 },
    ],
    [
      'a database gets the MySQL defaults and a numeric port',
      { templateId: 'database', type: 'database', name: 'DB', port: ' 3307 ' },
      { categoryId: 'infrastructure' },
      { dbType: 'mysql', port: 3307 },
    ],
    [
      'a cache gets the redis defaults',
      { templateId: 'cache-service', type: 'database', name: 'Cache' },
      {},
      { dbType: 'redis', cacheType: 'redis', port: 6379, tlsEnabled: 'false' },
    ],
    [
      'a broker gets the MQTT defaults',
      { templateId: 'message-broker', type: 'database', name: 'MQ' },
      {},
      { brokerType: 'mqtt', port: 1883, tlsEnabled: 'false' },
    ],
    [
      'an OAuth app moves username and credential to the client fields',
      { templateId: 'oauth-application', type: 'apikey', name: 'SSO', username: 'client-1', credential: 'shh' },
      {},
      { clientId: 'client-1', clientSecret: 'shh' },
    ],
    [
      'a domain moves its url to the console address',
      { templateId: 'domain-dns', type: 'website', name: 'DNS', url: 'https://dns.example.com' },
      {},
      { consoleUrl: 'https://dns.example.com' },
    ],
  ])('%s', (_case, stored, top, fields) => {
    const { data, migrated } = load({ schemaVersion: 2, personalItems: [stored] });
    expect(migrated).toBe(true);
    const [upgraded] = data.personalItems;
    expect(upgraded).toMatchObject(top);
    expect(upgraded!.fields).toMatchObject(fields);
    expect(Object.keys(upgraded!).every((key) => ['id', 'name', 'type', 'templateId', 'categoryId', 'environment', 'status', 'tags', 'lifecycleEvents', 'fields', 'workspaceId', 'projectId', 'createdAt', 'updatedAt'].includes(key))).toBe(true);
  });

  it('keeps a value already in its new place when the OAuth upgrade would move another over it', () => {
    const { data } = load({
      personalItems: [{ templateId: 'oauth-application', type: 'apikey', name: 'SSO', fields: { clientId: 'kept', username: 'other' } }],
    });
    expect(data.personalItems[0]!.fields).toMatchObject({ clientId: 'kept', username: 'other' });
  });

  it('does not flag current data as migrated, gives every project an item list and drops what cannot be kept', () => {
    const { data, migrated } = load({
      schemaVersion: 3,
      projects: [{ id: 'p1', name: 'Shop' }, { name: 'No id' }, { id: 'p3', name: 'Blog' }],
      projectItems: { p1: [{ type: 'website', name: 'Site', fields: { url: 'https://shop.example' } }, { name: 'untyped' }], p9: [{ type: 'website' }] },
      projectDocumentLinks: [
        { projectId: 'p1', documentId: 'd1', relationType: 'wiki' },
        { projectId: 'p9', documentId: 'd2' },
        { projectId: 'p1', documentId: '' },
      ],
      customTemplates: [
        { id: 'custom-1', name: 'Mine', fields: [{ key: 'token', label: 'Token', type: 'password', secret: true }, { key: '__proto__', label: 'x' }] },
        { id: 'mine-2', name: 'Wrong prefix', fields: [] },
        { id: 'custom-3', name: 'No fields' },
      ],
    });
    expect(migrated).toBe(false);
    const [shop, noId, blog] = data.projects;
    expect([shop!.id, blog!.id]).toEqual(['p1', 'p3']);
    expect(noId!.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(Object.keys(data.projectItems)).toEqual(['p1', noId!.id, 'p3']);
    expect(data.projectItems.p1!.map((entry) => entry.name)).toEqual(['Site']);
    expect(data.projectItems.p3).toEqual([]);
    expect(data.projectDocumentLinks).toHaveLength(1);
    expect(data.projectDocumentLinks[0]).toMatchObject({ projectId: 'p1', documentId: 'd1', relationType: 'note' });
    expect(data.customTemplates.map((template) => [template.id, template.source, template.fields.map((field) => field.key)])).toEqual([
      ['custom-1', 'custom', ['token']],
    ]);
  });

  it('keeps a project stored without a name, or under an untrimmed id, with its items and links', () => {
    const { data } = load({
      schemaVersion: 2,
      projects: [{ id: 'p1', name: '  ', description: 'kept' }, { id: ' p2 ', name: 'Spaced' }],
      projectItems: { p1: [{ type: 'website', name: 'Site' }], ' p2 ': [{ templateId: 'ssh-key', name: 'Box', host: 'h' }] },
      projectDocumentLinks: [{ projectId: 'p1', documentId: 'd1' }],
    });
    expect(data.projects.map((project) => [project.id, project.name, project.description])).toEqual([
      ['p1', '未命名项目', 'kept'],
      ['p2', 'Spaced', ''],
    ]);
    expect(data.projectItems.p1!.map((entry) => entry.name)).toEqual(['Site']);
    expect(data.projectItems.p2!.map((entry) => [entry.name, entry.templateId, entry.projectId])).toEqual([['Box', 'server', 'p2']]);
    expect(data.projectDocumentLinks.map((link) => link.projectId)).toEqual(['p1']);
  });

  it('reads back what it wrote unchanged, key order included', () => {
    const { data: first } = load({
      schemaVersion: 2,
      customTemplates: [
        { id: 'custom-pay', name: 'Own pay', formType: 'platform', fields: [{ key: 'mchId', label: 'Merchant' }, { key: 'apiv3Key', label: 'Key', secret: true }] },
      ],
      projects: [{ id: 'p1', name: 'Shop' }],
      projectItems: {
        p1: [
          { id: 'a', type: 'server', templateId: 'server', host: 'top.example', legacyFlag: true, fields: { username: 'root', port: ' 2222 ' } },
          { id: 'b', type: 'platform', templateId: 'payment', provider: 'wechat-pay', mchId: 'M1', fields: { appId: 'wx1', metadata: { serialNo: 'S1' } } },
          { id: 'c', type: 'platform', templateId: 'custom-pay', fields: { platformType: 'payment', provider: 'wechat-pay', mchId: 'M2', appId: 'wx2', apiv3Key: 'v3' } },
          { id: 'd', templateId: 'ssh-key', type: 'devaccess', name: 'Key', privateKey: 'PEM', extra: { depth: [1, 'two', null] } },
          { id: 'e', type: 'unknown-module', fields: { kept: 1 }, loose: 'yes' },
        ],
      },
    });
    const [server, payment, ownPay] = first.projectItems.p1!;
    expect(Object.keys(server!.fields)).toEqual(['serverType', 'host', 'port', 'username', 'authType', 'password', 'privateKey', 'note', 'legacyFlag']);
    expect(payment!.fields.metadata).toEqual({ serialNo: 'S1', mchId: 'M1', appId: 'wx1' });
    // A custom template's own field stays a field even where the provider lists the same key.
    expect(ownPay!.fields).toMatchObject({ mchId: 'M2', apiv3Key: 'v3' });
    expect(ownPay!.fields.metadata).toEqual({ appId: 'wx2' });

    const again = load(JSON.parse(JSON.stringify(first)));
    expect(again.migrated).toBe(false);
    expect(JSON.stringify(again.data)).toBe(JSON.stringify(first));
  });

  it('resolves items of a custom template defined in the same file', () => {
    const { data } = load({
      schemaVersion: 3,
      customTemplates: [{ id: 'custom-flags', name: 'Flags', formType: 'apikey', fields: [{ key: 'sdkKey', label: 'SDK key', secret: true }] }],
      personalItems: [{ type: 'apikey', templateId: 'custom-flags', name: 'Flags', fields: { sdkKey: 'abc', other: 1 } }],
    });
    expect(data.personalItems[0]).toMatchObject({ templateId: 'custom-flags', fields: { sdkKey: 'abc', other: 1 } });
  });
});

describe('drafts and validation', () => {
  it('makes a new draft from the module default template with values mirrored at the top level', () => {
    const draft = newItemDraft('database');
    expect(draft).toMatchObject({ type: 'database', templateId: 'database', categoryId: 'infrastructure', dbType: 'mysql', port: 3306, host: '' });
    expect(draft.fields).toMatchObject({ dbType: 'mysql', port: 3306, host: '', password: '', note: '' });
    setDraftField(draft, 'host', 'db.example');
    expect([draft.host, draft.fields!.host]).toEqual(['db.example', 'db.example']);
  });

  it.each([
    [{ type: 'database', name: ' ' }, 'Please fill in the config name'],
    [{ name: 'x', type: '' }, 'Please select a config type'],
    [{ name: 'x', type: 'database', templateId: 'database', fields: { dbType: 'mysql', host: 'h' } }, 'Please fill in Database'],
    [{ name: 'x', type: 'database', templateId: 'database', fields: { dbType: 'sqlite', host: '' } }, 'Please fill in Database file path'],
    [{ name: 'x', type: 'database', templateId: 'database', fields: { dbType: 'sqlite', filePath: '/data/app.db' } }, null],
    [{ name: 'x', type: 'platform', templateId: 'payment', fields: { provider: '  ' } }, 'Please fill in Provider'],
    [{ name: 'x', type: 'anything', templateId: 'unknown' }, null],
  ])('%j → %s', (draft, message) => {
    expect(validateItem(draft, 'en-US')).toBe(message);
  });
});

describe('local usage', () => {
  it('counts uses, keeps the newest 500 and drops malformed entries on read', () => {
    let usage = normalizeLocalUsage({ a: { lastUsedAt: 5, useCount: 2 }, bad: { lastUsedAt: -1 }, c: 'x' });
    expect(usage).toEqual({ a: { lastUsedAt: 5, useCount: 2 } });
    usage = recordUse(usage, 'a', 10);
    expect(usage.a).toEqual({ lastUsedAt: 10, useCount: 3 });
    const full: Record<string, unknown> = {};
    for (let i = 0; i < LOCAL_USAGE_LIMIT; i++) full[`item-${i}`] = { lastUsedAt: 100 + i };
    usage = recordUse(recordUse(normalizeLocalUsage(full), 'newer', 1000), 'newest', 2000);
    const ids = Object.keys(usage);
    expect(ids).toHaveLength(LOCAL_USAGE_LIMIT);
    expect(ids.slice(0, 3)).toEqual(['newest', 'newer', `item-${LOCAL_USAGE_LIMIT - 1}`]);
    expect(ids).not.toContain('item-0');
    expect(ids).not.toContain('item-1');
    expect(ids).toContain('item-2');
  });
});

describe('package checks', () => {
  it.each([
    [{ kind: 'other', meta: {}, workspaceData: {} }, 'Invalid dev workspace package kind: other'],
    [{ kind: 'dev-workspace-package', meta: {} }, 'Invalid dev workspace package: workspaceData is required'],
    [{ kind: 'dev-workspace-package', workspaceData: {} }, 'Invalid dev workspace package: meta is required'],
  ])('refuses %j', (pkg, message) => {
    expect(() => checkPackage(pkg, NOW)).toThrow(message);
  });

  it('fills a missing export time and counts projects and items', () => {
    const pkg = {
      kind: 'dev-workspace-package',
      meta: { projects: [], recentProjectIds: [] },
      workspaceData: { projects: [{}, {}], personalItems: [{}], projectItems: { a: [{}, {}], b: 'junk' } },
    };
    expect(checkPackage(pkg, NOW).exportedAt).toBe(NOW);
    expect(summarizePackage(pkg)).toEqual({ projectCount: 2, itemCount: 3 });
  });
});
