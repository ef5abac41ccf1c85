// The presets the toolbar inserts and the data of blocks inserted without one.
// Every call gives fresh ids and times; labels are in the current language.
import { editorText } from '../editorMessages';
import { emptyEncryptedValue } from './shared/blockSecrets';
import type { PlainField, SecretField, SecretKind, SecretSecurity } from './shared/cardData';

export const BLOCK_PRESETS = [
  'service:database',
  'service:server',
  'service:api',
  'credential:aws',
  'ai:openai',
  'ai:gemini',
  'ai:anthropic',
  'ai:custom',
] as const;
export type BlockPreset = (typeof BLOCK_PRESETS)[number];

export type CardBlockType = 'serviceBlock' | 'credentialBlock' | 'aiProviderBlock';

const uuid = () => crypto.randomUUID();
const label = (key: string) => editorText(`editor.templates.${key}`);

function plain(kind: PlainField['kind'], key: string, value = ''): PlainField {
  return { id: uuid(), kind, label: label(key), value };
}

function secret(kind: SecretKind, key: string, security: SecretSecurity): SecretField {
  return { id: uuid(), kind, label: label(key), encrypted: emptyEncryptedValue(), security, pendingValue: '' };
}

function meta(fields: Record<string, unknown>) {
  const now = Date.now();
  return { ...fields, createdAt: now, updatedAt: now };
}

export function serviceData(name: string, icon: string, category: string | undefined, fields: PlainField[], secrets: SecretField[]) {
  const id = uuid();
  return { id, type: 'service', meta: meta(category ? { name, icon, category } : { name, icon }), fields, secrets };
}

export function credentialData(title: string, icon: string, fields: PlainField[], secrets: SecretField[]) {
  return { id: uuid(), type: 'credential', meta: meta({ title, icon }), fields, secrets };
}

export function aiProviderData(name: string, provider: string, icon: string, baseUrl: string, models: [string, boolean][]) {
  return {
    id: uuid(),
    type: 'aiProvider',
    meta: meta({ name, provider, icon }),
    config: { baseUrl, models: models.map(([modelName, enabled]) => ({ id: uuid(), name: modelName, enabled })) },
    secrets: { apiKey: { encrypted: emptyEncryptedValue(), pendingValue: '' } },
  };
}

const MASKED = (revealTimeout?: number): SecretSecurity =>
  revealTimeout === undefined ? { masked: true, copyable: true } : { masked: true, copyable: true, revealTimeout };

/** The block type and `data` of a preset. */
export function presetBlock(preset: BlockPreset): { type: CardBlockType; data: Record<string, unknown> } {
  switch (preset) {
    case 'service:database':
      return {
        type: 'serviceBlock',
        data: serviceData(label('newDatabase'), '🗄️', 'database', [plain('text', 'host', 'localhost'), plain('number', 'port', '5432'), plain('text', 'database')], [
          secret('password', 'password', MASKED(30)),
        ]),
      };
    case 'service:server':
      return {
        type: 'serviceBlock',
        data: serviceData(label('newServer'), '🖥️', 'server', [plain('ip', 'ipAddress'), plain('text', 'hostname'), plain('text', 'os', 'Ubuntu 22.04')], [
          secret('sshKey', 'sshKey', MASKED(60)),
        ]),
      };
    case 'service:api':
      return {
        type: 'serviceBlock',
        data: serviceData(label('thirdPartyApi'), '☁️', 'cloud', [plain('text', 'endpoint', 'https://api.example.com/v1'), plain('text', 'docUrl')], [
          secret('apiKey', 'apiKey', MASKED()),
        ]),
      };
    case 'credential:aws':
      return {
        type: 'credentialBlock',
        data: credentialData(label('awsCredentials'), '🟧', [plain('text', 'region', 'us-east-1')], [
          secret('apiKey', 'accessKeyId', { masked: false, copyable: true }),
          secret('token', 'secretAccessKey', MASKED()),
        ]),
      };
    case 'ai:openai':
      return { type: 'aiProviderBlock', data: aiProviderData('OpenAI', 'openai', '🟢', 'https://api.openai.com/v1', [['gpt-4o', true], ['gpt-4o-mini', true], ['gpt-4-turbo', false]]) };
    case 'ai:gemini':
      return {
        type: 'aiProviderBlock',
        data: aiProviderData('Google Gemini', 'gemini', '🔵', 'https://generativelanguage.googleapis.com/v1beta', [['gemini-1.5-pro', true], ['gemini-1.5-flash', true]]),
      };
    case 'ai:anthropic':
      return { type: 'aiProviderBlock', data: aiProviderData('Anthropic Claude', 'anthropic', '🟠', 'https://api.anthropic.com/v1', [['claude-3-5-sonnet', true], ['claude-3-haiku', true]]) };
    case 'ai:custom':
      return { type: 'aiProviderBlock', data: aiProviderData(label('customAi'), 'custom', '🤖', '', []) };
  }
}

/** The data of a card block inserted without a preset. */
export function defaultBlockData(type: CardBlockType): Record<string, unknown> {
  if (type === 'credentialBlock') return credentialData(label('newCredential'), '🔑', [], []);
  if (type === 'serviceBlock') return serviceData(label('newService'), '📦', undefined, [], []);
  return aiProviderData('AI Provider', 'custom', '🤖', '', []);
}
