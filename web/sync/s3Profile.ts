// The S3 connection profile the settings store keeps, and its local-setting keys.
import { normalizeEndpointUrl } from './s3Endpoints';
import { isS3ProviderId, type S3ProviderId } from './s3Providers';

export const S3_CONFIG_KEY = 'zarel-s3-config';
export const LEGACY_S3_CONFIG_KEY = 'kesti-s3-config';
/** The one record earlier builds kept for every vault; moved to its vault's own key at that vault's unlock. */
export const S3_CREDENTIALS_KEY = 'zarel-s3-credentials';
export const LEGACY_S3_CREDENTIALS_KEY = 'kesti-s3-credentials';

/** Each vault's sealed pair: only that vault's master key opens it. */
export function s3CredentialsKeyOf(vaultId: string): string {
  return `${S3_CREDENTIALS_KEY}:${vaultId}`;
}

/** A type alias, not an interface, so that a profile passes as the host's `S3Config`. */
export type S3Profile = {
  endpoint: string;
  region: string;
  accessKeyId: string;
  secretAccessKey: string;
  bucket: string;
  uploadPath: string;
  publicUrl: string;
  enabled: boolean;
  syncEnabled: boolean;
  /** The provider the user chose in the form; "" until one was. The host ignores it. */
  provider: S3ProviderId | '';
  /** The largest object, in MiB, that a transfer sends or takes; the host refuses larger ones. */
  maxObjectMiB: number;
};

/** The bounds the host accepts for `maxObjectMiB`, and its default. */
export const MAX_OBJECT_MIB = { min: 1, max: 65536, default: 512 } as const;

export function isMaxObjectMiB(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= MAX_OBJECT_MIB.min && (value as number) <= MAX_OBJECT_MIB.max;
}

export type S3ProfileField = 'endpoint' | 'region' | 'accessKeyId' | 'secretAccessKey' | 'bucket' | 'uploadPath' | 'publicUrl';

export const S3_PROFILE_FIELDS: readonly S3ProfileField[] = [
  'endpoint',
  'region',
  'accessKeyId',
  'secretAccessKey',
  'bucket',
  'uploadPath',
  'publicUrl',
];

/** The fields that say which remote a profile reaches and as whom. */
export const S3_TARGET_FIELDS: readonly S3ProfileField[] = ['endpoint', 'region', 'accessKeyId', 'secretAccessKey', 'bucket'];

export interface S3Credentials {
  accessKeyId: string;
  secretAccessKey: string;
}

export function defaultS3Profile(): S3Profile {
  return {
    endpoint: '',
    region: '',
    accessKeyId: '',
    secretAccessKey: '',
    bucket: '',
    uploadPath: '',
    publicUrl: '',
    enabled: false,
    syncEnabled: false,
    provider: '',
    maxObjectMiB: MAX_OBJECT_MIB.default,
  };
}

/**
 * The profile's own fields of any stored or passed-in value, each only when
 * it has the right type: local settings are outside input.
 */
export function pickProfileFields(value: unknown): Partial<S3Profile> {
  if (!value || typeof value !== 'object') return {};
  const source = value as Record<string, unknown>;
  const picked: Partial<S3Profile> = {};
  for (const field of S3_PROFILE_FIELDS) {
    if (typeof source[field] === 'string') picked[field] = source[field];
  }
  for (const flag of ['enabled', 'syncEnabled'] as const) {
    if (typeof source[flag] === 'boolean') picked[flag] = source[flag];
  }
  if (isS3ProviderId(source.provider)) picked.provider = source.provider;
  if (isMaxObjectMiB(source.maxObjectMiB)) picked.maxObjectMiB = source.maxObjectMiB;
  return picked;
}

export function hasCredentials(value: Partial<S3Credentials>): boolean {
  return Boolean(value.accessKeyId || value.secretAccessKey);
}

export function withoutCredentials(profile: S3Profile): S3Profile {
  return { ...profile, accessKeyId: '', secretAccessKey: '' };
}

/**
 * The remote a profile syncs with: the endpoint (as the host would reach it)
 * and the bucket. What was agreed with one remote says nothing about another.
 */
export function syncTargetOf(profile: { endpoint: string; bucket?: string | null }): string {
  const endpoint = profile.endpoint.trim() ? normalizeEndpointUrl(profile.endpoint).toLowerCase() : '';
  return `${endpoint}|${(profile.bucket ?? '').trim()}`;
}
