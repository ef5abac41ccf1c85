// Byte and text conversions for what crosses the host bridge, where a
// manifest of several megabytes travels as base64. Encoding runs in
// libsodium's WebAssembly; decoding is faster through the engine's own atob
// (measured: less than half the time for 6.9 MiB).
import { loadSodium } from '../crypto/sodium';

export async function bytesToBase64(bytes: Uint8Array): Promise<string> {
  const sodium = await loadSodium();
  return sodium.to_base64(bytes, sodium.base64_variants.ORIGINAL);
}

export async function base64ToBytes(text: string): Promise<Uint8Array> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}

export function utf8Text(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}
