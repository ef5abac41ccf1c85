// Time-based one-time passwords (RFC 6238 over RFC 4226): reading a secret
// from an otpauth:// URI or a bare Base32 seed, and computing the current code.
import { isRecord, type FieldSource } from '../model/fieldValues';
import { parseUrlParts } from '../model/urlParts';

export const OTP_ALGORITHMS = ['SHA-1', 'SHA-256', 'SHA-512'] as const;
export type OtpAlgorithm = (typeof OTP_ALGORITHMS)[number];

/** The item field the forms and imports keep a one-time password secret in. */
export const OTP_FIELD_KEY = 'otpSecret';

export interface TotpParameters {
  /** The shared secret's bytes. */
  key: Uint8Array<ArrayBuffer>;
  algorithm: OtpAlgorithm;
  /** 6 to 8. */
  digits: number;
  /** Seconds a code lasts. */
  period: number;
  issuer?: string;
  account?: string;
}

export interface TotpCode {
  code: string;
  /** Whole seconds until the next code, 1 to `period`. */
  secondsLeft: number;
  period: number;
}

const BASE32_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
/** Shorter seeds carry too few bits to be a real secret and are more likely ordinary words. */
const MIN_SEED_BYTES = 10;

/** Base32 (RFC 4648) in any case, with spaces, hyphens and padding ignored; null when it is not Base32. */
export function decodeBase32(text: string): Uint8Array<ArrayBuffer> | null {
  const clean = text.replace(/[\s-]/g, '').replace(/=+$/, '').toUpperCase();
  if (!clean || !/^[A-Z2-7]+$/.test(clean)) return null;
  const bytes: number[] = [];
  let buffer = 0;
  let bits = 0;
  for (const character of clean) {
    buffer = (buffer << 5) | BASE32_ALPHABET.indexOf(character);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((buffer >> bits) & 0xff);
    }
  }
  return new Uint8Array(bytes);
}

function algorithmOf(name: string | null): OtpAlgorithm | null {
  switch ((name ?? 'SHA1').toUpperCase().replace('-', '')) {
    case 'SHA1':
      return 'SHA-1';
    case 'SHA256':
      return 'SHA-256';
    case 'SHA512':
      return 'SHA-512';
    default:
      return null;
  }
}

function integerIn(text: string | null, fallback: number, min: number, max: number): number | null {
  if (text === null || text === '') return fallback;
  if (!/^\d+$/.test(text)) return null;
  const value = Number(text);
  return value >= min && value <= max ? value : null;
}

/** A label as written when it is not valid percent-encoding. */
function decodeLabel(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The parameters of an "otpauth://totp/…" URI, or null when it is not a usable TOTP URI. */
export function parseOtpAuthUri(uri: string): TotpParameters | null {
  const url = parseUrlParts(uri);
  if (url?.protocol !== 'otpauth:' || url.hostname.toLowerCase() !== 'totp') return null;
  const params = new URLSearchParams(url.search);
  const key = decodeBase32(params.get('secret') ?? '');
  const algorithm = algorithmOf(params.get('algorithm'));
  const digits = integerIn(params.get('digits'), 6, 6, 8);
  const period = integerIn(params.get('period'), 30, 1, 86_400);
  if (!key || key.length === 0 || !algorithm || digits === null || period === null) return null;
  const label = decodeLabel(url.pathname.replace(/^\//, ''));
  const [labelIssuer, account] = label.includes(':') ? label.split(/:(.*)/s, 2) : [undefined, label];
  const issuer = params.get('issuer') ?? labelIssuer;
  return { key, algorithm, digits, period, ...(issuer ? { issuer } : {}), ...(account ? { account: account.trim() } : {}) };
}

/**
 * Looks like a generated seed rather than words: random Base32 almost always
 * holds a digit; without one it must be a single upper-case run.
 */
function looksLikeSeed(text: string): boolean {
  const trimmed = text.trim();
  return /[2-7]/.test(trimmed) || /^[A-Z]+=*$/.test(trimmed);
}

/** A bare Base32 seed with the common defaults (SHA-1, 6 digits, 30 seconds), or null. */
export function parseTotpSeed(text: string): TotpParameters | null {
  if (!looksLikeSeed(text)) return null;
  const key = decodeBase32(text);
  if (!key || key.length < MIN_SEED_BYTES) return null;
  return { key, algorithm: 'SHA-1', digits: 6, period: 30 };
}

export function parseTotpSecret(text: string): TotpParameters | null {
  return /^\s*otpauth:/i.test(text) ? parseOtpAuthUri(text) : parseTotpSeed(text);
}

/** Keys under which an item may keep a seed that is not an otpauth:// URI. */
const SEED_KEYS = /otp|totp|2fa|mfa|twofactor|authenticator|seed/i;

function candidates(item: FieldSource): [key: string, value: string][] {
  const fields = isRecord(item.fields) ? item.fields : {};
  const metadata = isRecord(fields.metadata) ? fields.metadata : {};
  return [...Object.entries(fields), ...Object.entries(metadata)].filter(
    (entry): entry is [string, string] => typeof entry[1] === 'string',
  );
}

/**
 * The one-time password secret an item holds: an otpauth:// TOTP URI in any
 * of its text fields, else a Base32 seed under a key that names one.
 */
export function findTotpSecret(item: FieldSource): TotpParameters | null {
  const entries = candidates(item);
  for (const [, value] of entries) {
    if (/^\s*otpauth:\/\/totp\//i.test(value)) {
      const parsed = parseOtpAuthUri(value);
      if (parsed) return parsed;
    }
  }
  for (const [key, value] of entries) {
    if (SEED_KEYS.test(key)) {
      const parsed = parseTotpSeed(value);
      if (parsed) return parsed;
    }
  }
  return null;
}

function counterBytes(counter: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(8);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, Math.floor(counter / 2 ** 32));
  view.setUint32(4, counter >>> 0);
  return bytes;
}

/** The HOTP value for a counter (RFC 4226: HMAC, dynamic truncation, modulo 10^digits). */
export async function hotp(key: Uint8Array<ArrayBuffer>, counter: number, digits: number, algorithm: OtpAlgorithm): Promise<string> {
  const hmacKey = await crypto.subtle.importKey('raw', key, { name: 'HMAC', hash: algorithm }, false, ['sign']);
  const mac = new Uint8Array(await crypto.subtle.sign('HMAC', hmacKey, counterBytes(counter)));
  const offset = mac[mac.length - 1]! & 0x0f;
  const binary =
    ((mac[offset]! & 0x7f) << 24) | (mac[offset + 1]! << 16) | (mac[offset + 2]! << 8) | mac[offset + 3]!;
  return String(binary % 10 ** digits).padStart(digits, '0');
}

/** The code at `nowMs` and the whole seconds it has left. */
export async function totpAt(parameters: TotpParameters, nowMs: number): Promise<TotpCode> {
  const seconds = Math.floor(nowMs / 1000);
  const counter = Math.floor(seconds / parameters.period);
  const code = await hotp(parameters.key, counter, parameters.digits, parameters.algorithm);
  return { code, secondsLeft: parameters.period - (seconds % parameters.period), period: parameters.period };
}
