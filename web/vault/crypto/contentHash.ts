import { toHex } from './hex';

// Change detection for documents and sync, not security: SHA-256 where the
// platform offers a digest, a cheap 32-bit hash with a visible prefix elsewhere.

const FNV_OFFSET_BASIS = 2166136261;
const FNV_PRIME = 16777619;

/** 32-bit FNV-1a of `bytes`, lowercase hexadecimal without leading zeros. */
export function fnv1a32(bytes: Uint8Array): string {
  let hash = FNV_OFFSET_BASIS;
  for (const byte of bytes) {
    hash = Math.imul(hash ^ byte, FNV_PRIME) >>> 0;
  }
  return hash.toString(16);
}

/** The digest function of the platform, when it has one (it needs a secure context). */
function platformDigest(): Digest | null {
  const subtle = globalThis.crypto?.subtle;
  return typeof subtle?.digest === 'function' ? subtle.digest.bind(subtle) : null;
}

type Digest = (algorithm: 'SHA-256', data: Uint8Array<ArrayBuffer>) => Promise<ArrayBuffer>;

/** SHA-256 hex of the UTF-8 text, or "fnv1a:" and FNV-1a when there is no digest (`null`). */
export async function contentHash(text: string, digest: Digest | null = platformDigest()): Promise<string> {
  const bytes = new TextEncoder().encode(text);
  if (!digest) return `fnv1a:${fnv1a32(bytes)}`;
  return toHex(new Uint8Array(await digest('SHA-256', bytes)));
}
