import { describe, expect, it } from 'vitest';
import { captureEvent, fallbackHash, filterProperties, loadQueue, maskInstallationId, sentRecord, type QueuedEvent } from './telemetryEvents';

const context = { installationId: 'install-1', appVersion: '1.0.12', platform: 'desktop' as const, now: new Date('2027-01-04T10:00:00Z') };

describe('capture filter', () => {
  it.each([
    ['app_start', 'diagnostic', {}, { eventName: 'app_start' }],
    ['  sync_success  ', 'diagnostic', {}, { eventName: 'sync_success' }],
    ['vault_unlock_failed', 'diagnostic', {}, { eventName: 'error', errorCode: 'vault_unlock_failed' }],
    ['vault_unlock_failed', 'diagnostic', { error_code: 'wrong_password' }, { eventName: 'error', errorCode: 'wrong_password' }],
    ['vault_load_failed', 'diagnostic', { error_code: 'Cannot open /home/alice/vault' }, { eventName: 'error', errorCode: 'other' }],
    ['my secret note title', 'diagnostic', {}, { eventName: 'error', errorCode: 'other' }],
    ['feature_used', 'product', {}, { eventName: 'feature_used' }],
    ['   ', 'diagnostic', {}, null],
  ] as const)('%j (%s) is recorded as %j', (name, category, properties, expected) => {
    const event = captureEvent(name, category, properties, context);
    if (expected === null) {
      expect(event).toBeNull();
      return;
    }
    expect(event).toMatchObject({ ...expected, installationId: 'install-1', appVersion: '1.0.12', platform: 'desktop', timestamp: '2027-01-04T10:00:00.000Z' });
    if (!('errorCode' in expected)) expect(event).not.toHaveProperty('errorCode');
  });

  it.each([
    [{ Path: '/home/alice/notes', bucket: 'my-bucket', title: 'Plans', message: 'failed at /x', content: 'x', secretKey: 'k', accessKey: 'a' }, {}],
    [{ provider: 'aws', result: 'success', file_count_range: '10-99' }, { sync_provider: 'aws', result: 'success', file_count_range: '10-99' }],
    [{ provider: 'my-company-minio.internal', result: 'a free text', file_count_range: 'about ten' }, {}],
    [{ ' RESULT ': 'failed', phase: 'full_upload', runtime: 'desktop' }, { result: 'failed', phase: 'full_upload', runtime: 'desktop' }],
    [{ phase: 'uploading /home/alice', runtime: 'server' }, {}],
    [{ os_version: '12 (bookworm)', arch: 'x86_64' }, { os_version: '12 (bookworm)', arch: 'x86_64' }],
    [{ os_version: 'a'.repeat(200), arch: '<script>' }, {}],
    [{ sync_provider: { nested: 'aws' }, result: ['success'] }, {}],
  ])('keeps only allowed keys with allowed values: %j', (properties, kept) => {
    expect(filterProperties(properties).properties).toEqual(kept);
  });

  it('takes at most 20 properties and an error code only from the fixed set', () => {
    const many = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`unknown_${i}`, i]));
    expect(filterProperties({ ...many, result: 'success' }).properties).toEqual({});
    expect(filterProperties({ error_code: 'decrypt_failed' }).errorCode).toBe('decrypt_failed');
    expect(filterProperties({ error_code: 'ENOENT: /secret/path' }).errorCode).toBe('other');
    expect(filterProperties({ error_code: 42 }).errorCode).toBeUndefined();
  });
});

describe('sent record', () => {
  const event: QueuedEvent = {
    installationId: 'install-1',
    eventName: 'sync_success',
    category: 'diagnostic',
    appVersion: '1.0.12',
    platform: 'desktop',
    timestamp: '2027-01-04T10:00:00.000Z',
    properties: { sync_provider: 'aws', result: 'success', phase: 'full_upload', runtime: 'desktop' },
  };

  it('has its keys in order, the environment only when known, and only the three payload properties', () => {
    const record = sentRecord(event, 'hash', 'session', { osVersion: '12', arch: 'x86_64', locale: 'zh-CN' });
    expect(Object.keys(record)).toEqual([
      'install_id_hash',
      'session_id',
      'event_name',
      'event_category',
      'app_version',
      'app_channel',
      'platform',
      'os_version',
      'arch',
      'locale',
      'payload',
    ]);
    expect(record).toMatchObject({ app_channel: 'stable', payload: { sync_provider: 'aws', result: 'success' } });
    const bare = sentRecord({ ...event, properties: { runtime: 'desktop' }, errorCode: 'wrong_password' }, 'hash', 'session', { osVersion: '', arch: '', locale: '' });
    expect(Object.keys(bare)).toEqual(['install_id_hash', 'session_id', 'event_name', 'event_category', 'app_version', 'app_channel', 'platform', 'error_code']);
    // A queue written by an older version sends no free text either.
    expect(sentRecord({ ...event, errorCode: 'Failed at /home/alice' }, 'h', 's', { osVersion: '', arch: '', locale: '' }).error_code).toBe('other');
  });

  it('masks long ids, hashes without a digest, and drops stored entries without a name or id', () => {
    expect(maskInstallationId('short-id')).toBe('short-id');
    expect(maskInstallationId('0123456789abcdef-uuid')).toBe('01234567...uuid');
    expect(fallbackHash('abc')).toBe('fallback-17862');
    expect(fallbackHash('x'.repeat(40))).toMatch(/^fallback-[0-9a-f]+$/);
    const stored = [{ eventName: 'a', installationId: 'i' }, { eventName: '', installationId: 'i' }, { eventName: 'b' }, null, 'x'];
    expect(loadQueue(stored, 100).map((entry) => entry.eventName)).toEqual(['a']);
    expect(loadQueue(Array.from({ length: 150 }, (_, i) => ({ eventName: `e${i}`, installationId: 'i' })), 100)[0]!.eventName).toBe('e50');
  });
});
