// Byte and text conversions for what crosses the host bridge. libsodium's
// base64 runs in WebAssembly, which matters for a manifest of several megabytes.
import { loadSodium } from '../crypto/sodium';

export async function bytesToBase64(bytes: Uint8Array): Promise<string> {
  const sodium = await loadSodium();
  return sodium.to_base64(bytes, sodium.base64_variants.ORIGINAL);
}

export async function base64ToBytes(text: string): Promise<Uint8Array> {
  const sodium = await loadSodium();
  return sodium.from_base64(text, sodium.base64_variants.ORIGINAL);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}

export function utf8Text(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}
