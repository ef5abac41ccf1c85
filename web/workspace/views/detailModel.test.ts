import { describe, expect, it } from 'vitest';
import type { WorkspaceItem } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import { testItem } from '../testing/workspaceFactories';
import { detailRows } from './detailModel';

const item = (templateId: string, type: string, fields: WorkspaceItem['fields']) =>
  testItem('i', type, { name: 'n', templateId, fields });

const secretWord = (key: string) => /password|secret|token/i.test(key);
const summary = (rows: ReturnType<typeof detailRows>) => rows.map((entry) => [entry.key, entry.label, entry.value, entry.secret]);

describe('detail rows', () => {
  it('show visible template fields in order with their secrets marked, and hidden ones not at all', () => {
    const server = item('server', 'server', {
      serverType: 'ssh',
      host: '10.0.0.2',
      port: 22,
      username: 'deploy',
      authType: 'key',
      password: 'stale password of the other auth type',
      privateKey: '-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----',
      note: '',
    });
    const rows = detailRows(server, getTemplate('server', 'en-US'), secretWord);
    expect(summary(rows).map(([key, , , secret]) => [key, secret])).toEqual([
      ['serverType', false],
      ['host', false],
      ['port', false],
      ['username', false],
      ['authType', false],
      ['privateKey', true],
    ]);
    expect(rows.find((entry) => entry.key === 'privateKey')!.multiline).toBe(true);
  });

  it('label provider values by the provider and keep every other value, masking what looks secret', () => {
    const payment = item('payment', 'platform', {
      platformType: 'payment',
      provider: 'stripe',
      consoleUrl: 'https://dashboard.example.com',
      username: '',
      credential: '',
      metadata: { publishableKey: 'pk_1', secretKey: 'sk_1', region: 'eu' },
      otpSecret: 'JBSWY3DPEHPK3PXP',
      ticket: 'OPS-12',
    });
    expect(summary(detailRows(payment, getTemplate('payment', 'en-US'), secretWord))).toEqual([
      ['provider', 'Provider', 'stripe', false],
      ['consoleUrl', 'Console URL', 'https://dashboard.example.com', false],
      ['metadata.publishableKey', 'Publishable Key', 'pk_1', false],
      ['metadata.secretKey', 'SecretKey', 'sk_1', true],
      ['metadata.region', 'region', 'eu', false],
      ['otpSecret', 'otpSecret', 'JBSWY3DPEHPK3PXP', true],
      ['ticket', 'ticket', 'OPS-12', false],
    ]);
  });

  it('treat every value of an item without a template as loose', () => {
    const rows = detailRows(item('gone', 'apikey', { key: 'k', apiToken: 't', region: 'eu' }), undefined, secretWord);
    expect(summary(rows)).toEqual([
      ['key', 'key', 'k', false],
      ['apiToken', 'apiToken', 't', true],
      ['region', 'region', 'eu', false],
    ]);
  });
});
