// The records the card blocks keep in their `data` attribute, read leniently:
// a block pasted from elsewhere or written by an older version may lack parts.
import type { SealedText } from '../../../vault/crypto/sealing';
import { type BlockKeySource, emptyEncryptedValue, type EncryptedValue, encryptedValue, sealManyForBlock } from './blockSecrets';

export type SecretKind = 'password' | 'sshKey' | 'apiKey' | 'token';

export interface SecretSecurity {
  masked: boolean;
  copyable: boolean;
  revealTimeout?: number;
}

export interface SecretField {
  id: string;
  kind: SecretKind | string;
  label: string;
  encrypted: EncryptedValue;
  security: SecretSecurity;
  /** A plain value waiting for the block key; sealed and removed once the vault is unlocked. */
  pendingValue?: string;
}

export interface PlainField {
  id: string;
  kind: 'text' | 'number' | 'ip' | string;
  label: string;
  value: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);

export function readEncrypted(value: unknown): EncryptedValue {
  if (!isRecord(value)) return emptyEncryptedValue();
  return { algorithm: text(value.algorithm, emptyEncryptedValue().algorithm), nonce: text(value.nonce), ciphertext: text(value.ciphertext) };
}

export function readSecrets(value: unknown): SecretField[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((secret) => {
    const security = isRecord(secret.security) ? secret.security : {};
    const field: SecretField = {
      ...secret,
      id: text(secret.id) || crypto.randomUUID(),
      kind: text(secret.kind, 'password'),
      label: text(secret.label),
      encrypted: readEncrypted(secret.encrypted),
      security: { ...security, masked: security.masked !== false, copyable: security.copyable !== false },
    };
    if (typeof secret.pendingValue === 'string') field.pendingValue = secret.pendingValue;
    else delete field.pendingValue;
    return field;
  });
}

export function readFields(value: unknown): PlainField[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(isRecord)
    .map((field) => ({ ...field, id: text(field.id) || crypto.randomUUID(), kind: text(field.kind, 'text'), label: text(field.label), value: text(field.value) }));
}

/** A model an AI provider card offers. */
export interface AiModel {
  id: string;
  name: string;
  enabled: boolean;
}

export function readModels(value: unknown): AiModel[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((model) => ({ id: text(model.id) || crypto.randomUUID(), name: text(model.name), enabled: model.enabled !== false }));
}

export function readMeta(value: unknown): Record<string, unknown> {
  return isRecord(value) ? { ...value } : {};
}

/**
 * The document whose key sealed a card's values, as its data records it; null when it records
 * none (a card that has sealed nothing yet, or one from before cards recorded it), which means
 * the document it is in.
 */
export function sealingDocOf(data: Record<string, unknown>): string | null {
  return typeof data.docId === 'string' && data.docId !== '' ? data.docId : null;
}

/** Whether a card's values are sealed under another document's key than `currentDocId`'s: it was copied here. */
export function sealedElsewhere(data: Record<string, unknown>, currentDocId: string | null): boolean {
  const sealedIn = sealingDocOf(data);
  return sealedIn !== null && currentDocId !== null && sealedIn !== currentDocId;
}

export interface SealedSecrets {
  secrets: SecretField[];
  /** The plain values just sealed, by secret id. */
  plain: Map<string, string>;
}

/** Seals every secret that still carries a `pendingValue` and drops that value; null when none does. */
export async function sealPendingSecrets(keys: BlockKeySource, blockId: string, secrets: SecretField[]): Promise<SealedSecrets | null> {
  const pending = secrets.filter((secret) => secret.pendingValue !== undefined);
  if (pending.length === 0) return null;
  const sealed: SealedText[] = await sealManyForBlock(keys, blockId, pending.map((secret) => secret.pendingValue!));
  const plain = new Map<string, string>();
  const byId = new Map(pending.map((secret, index) => [secret.id, sealed[index]!]));
  const next = secrets.map((secret) => {
    const value = byId.get(secret.id);
    if (!value) return secret;
    plain.set(secret.id, secret.pendingValue!);
    const { pendingValue: _sealed, ...rest } = secret;
    return { ...rest, encrypted: encryptedValue(value) };
  });
  return { secrets: next, plain };
}


export const MASK_LONG = '••••••••••••';
export const MASK = '••••••••';
export const MASK_KEY = '••••••••••••••••';
