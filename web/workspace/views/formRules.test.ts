import { describe, expect, it } from 'vitest';
import { splitTagText } from '../templates/customTemplates';
import { draftFromTemplate } from '../model/drafts';
import { readField } from '../model/fieldValues';
import { getTemplate } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import {
  advancedChanges,
  advancedOpenInitially,
  advancedValuesOf,
  dateText,
  defaultPortOf,
  dynamicLabelKey,
  expiryTime,
  formFields,
  OTHER_PROVIDER,
  portAfterChange,
  providerChoiceOf,
  rotationDayTime,
  switchTemplate,
  withMetadataValue,
  withProviderChoice,
} from './formRules';

const template = (id: string): TemplateRecord => getTemplate(id, 'en-US')!;

describe('default port when the subtype or template changes', () => {
  it.each([
    ['database', { dbType: 'mysql' }, 3306],
    ['database', { dbType: 'sqlserver' }, 1433],
    ['database', { dbType: 'sqlite' }, undefined],
    ['server', { serverType: 'kubernetes' }, 6443],
    ['cache-service', { cacheType: 'memcached' }, 11211],
    ['message-broker', { brokerType: 'rocketmq' }, 9876],
    ['ai-provider', {}, undefined],
  ])('%s with %j defaults to port %s', (templateId, values, port) => {
    expect(defaultPortOf(templateId, values)).toBe(port);
  });

  it.each([
    ['still the previous default (number)', 3306, 5432],
    ['still the previous default (typed text)', ' 3306 ', 5432],
    ['empty', '', 5432],
    ['absent', undefined, 5432],
    ['a port the user chose', 3307, 3307],
  ])('MySQL to PostgreSQL with the port %s', (_case, port, expected) => {
    const before = { templateId: 'database', values: { dbType: 'mysql' } };
    const after = { templateId: 'database', values: { dbType: 'postgresql' } };
    expect(portAfterChange(port, before, after)).toBe(expected);
  });

  it('follows a template change and keeps the port when the new subtype has no default', () => {
    expect(
      portAfterChange(3306, { templateId: 'database', values: { dbType: 'mysql' } }, { templateId: 'cache-service', values: { cacheType: 'redis' } }),
    ).toBe(6379);
    expect(
      portAfterChange(5432, { templateId: 'database', values: { dbType: 'postgresql' } }, { templateId: 'database', values: { dbType: 'other' } }),
    ).toBe(5432);
  });
});

describe('switching the template of a draft', () => {
  it('keeps the shared values, every loose secret and the fields the new template lacks; switching back restores them', () => {
    const database = template('database');
    const cache = template('cache-service');
    const draft = draftFromTemplate('database', database);
    draft.name = 'Sessions';
    for (const [key, value] of Object.entries({ dbType: 'postgresql', host: 'db.internal', port: 5432, database: 'app', username: 'app', password: 'pw-1', password2: 'pw-2', metadata: { REDIS_PASSWORD: 'pw-3' } })) {
      draft.fields![key] = value;
      draft[key] = value;
    }
    const switched = switchTemplate(draft, database, cache, draftFromTemplate('database', cache));
    expect(switched).toMatchObject({ name: 'Sessions', templateId: 'cache-service' });
    expect(switched.fields).toMatchObject({ cacheType: 'redis', host: 'db.internal', port: 6379, username: 'app', password: 'pw-1', password2: 'pw-2', database: 'app', metadata: { REDIS_PASSWORD: 'pw-3' } });
    expect(readField(switched, 'dbType')).not.toBe('postgresql');

    const back = switchTemplate(switched, cache, database, draftFromTemplate('database', database));
    expect(back.fields).toMatchObject({ dbType: 'mysql', host: 'db.internal', database: 'app', password: 'pw-1', password2: 'pw-2', metadata: { REDIS_PASSWORD: 'pw-3' } });
  });
});

describe('provider choice of platform templates', () => {
  const payment = template('payment');

  it('reads a listed provider by value or label, typed text as "other", nothing as nothing', () => {
    expect(providerChoiceOf(payment, { provider: 'stripe' })).toBe('stripe');
    expect(providerChoiceOf(payment, { fields: { provider: 'Alipay' } })).toBe('alipay');
    expect(providerChoiceOf(payment, { provider: 'Adyen' })).toBe(OTHER_PROVIDER);
    expect(providerChoiceOf(payment, { provider: ' ' })).toBe('');
  });

  it('shows the generic account fields only for "other" and the note last', () => {
    const keys = (choice: string) => formFields(payment, {}, choice).map((field) => field.key);
    expect(keys('stripe')).toEqual(['consoleUrl', 'note']);
    expect(keys(OTHER_PROVIDER)).toEqual(['consoleUrl', 'username', 'credential', 'note']);
  });

  it('keeps visibility rules and the provider field of templates without a provider list', () => {
    const database = template('database');
    expect(formFields(database, { dbType: 'sqlite' }, '').map((field) => field.key)).toEqual(['dbType', 'filePath', 'note']);
    expect(formFields(template('ai-provider'), {}, '').map((field) => field.key)).toContain('provider');
  });

  it('clears the provider values when another provider is chosen', () => {
    let draft = withProviderChoice({ type: 'platform', fields: {} }, payment, 'stripe');
    draft = withMetadataValue(draft, 'secretKey', 'sk_live_1');
    expect(draft.fields).toMatchObject({ provider: 'stripe', metadata: { secretKey: 'sk_live_1' } });
    draft = withProviderChoice(draft, payment, OTHER_PROVIDER);
    expect(draft.fields).toMatchObject({ provider: '', metadata: {} });
    expect(draft.provider).toBe('');
  });
});

describe('credential labels follow the credential mode', () => {
  const credential = template('access-credential');
  const field = (key: string) => credential.fields.find((entry) => entry.key === key)!;

  it.each([
    ['api-key', 'apiKey'],
    ['access-key', 'accessKeyId'],
    ['token', 'token'],
    ['custom', 'credentialValue'],
  ])('mode %s labels the key %s', (mode, label) => {
    expect(dynamicLabelKey(credential, field('key'), { credentialMode: mode })).toBe(`devWorkspace.itemForm.credentialLabels.${label}`);
  });

  it('labels the secret and leaves other fields and templates alone', () => {
    expect(dynamicLabelKey(credential, field('secret'), {})).toBe('devWorkspace.itemForm.credentialLabels.secret');
    expect(dynamicLabelKey(credential, field('endpoint'), {})).toBeUndefined();
    const webhook = template('webhook');
    expect(dynamicLabelKey(webhook, webhook.fields.find((entry) => entry.key === 'secret')!, {})).toBeUndefined();
  });
});

describe('advanced section', () => {
  it('stores an expiry at the end of the local day and a rotation at its start', () => {
    const expiry = new Date(expiryTime('2030-02-28')!);
    expect([expiry.getFullYear(), expiry.getMonth(), expiry.getDate(), expiry.getHours(), expiry.getMinutes(), expiry.getSeconds()]).toEqual([
      2030, 1, 28, 23, 59, 59,
    ]);
    const rotated = new Date(rotationDayTime('2030-02-28')!);
    expect([rotated.getDate(), rotated.getHours(), rotated.getMinutes(), rotated.getSeconds()]).toEqual([28, 0, 0, 0]);
    expect(dateText(expiryTime('2030-02-28'))).toBe('2030-02-28');
  });

  it.each(['', '2030-02-30', '30-02-2030', 'soon'])('gives no time for the day text %j', (text) => {
    expect(expiryTime(text)).toBeUndefined();
  });

  it('recomputes the next rotation and drops settings left empty', () => {
    const values = { ...advancedValuesOf({}), tagText: 'prod，web, ,api', rotationIntervalDays: '30', lastRotationDate: '2030-01-01' };
    const changes = advancedChanges(values, splitTagText);
    expect(changes.tags).toEqual(['prod', 'web', 'api']);
    expect(changes.nextRotationAt).toBe(rotationDayTime('2030-01-01')! + 30 * 86_400_000);
    expect(changes.expiresAt).toBeUndefined();
    const cleared = advancedChanges({ ...values, rotationIntervalDays: '-3' }, splitTagText);
    expect(cleared.rotationIntervalDays).toBeUndefined();
    expect(cleared.nextRotationAt).toBeUndefined();
  });

  it.each([
    [{ status: 'active' }, false],
    [{ status: 'active', tags: [] }, false],
    [{ status: 'disabled' }, true],
    [{ status: 'active', expiresAt: 1 }, true],
    [{ status: 'active', rotationIntervalDays: 30 }, true],
    [{ status: 'active', tags: ['prod'] }, true],
  ])('opens by itself for %j: %s', (draft, open) => {
    expect(advancedOpenInitially(draft as never)).toBe(open);
  });
});
