// Attachment files: images (and later other files) a document shows, kept in
// the vault as "assets/a_" + attachment id + ".enc", each sealed under a key
// of its own. A file carries that key wrapped under the vault's master key,
// so it opens wherever the vault is unlocked, whatever document refers to it.
//
// Layout of an attachment file (all integers big-endian):
//
//   offset  size  content
//   0       4     magic "ZATT" (0x5A 0x41 0x54 0x54)
//   4       1     format version, 1
//   5       2     K, the length of the wrapped key that follows (73 in version 1)
//   7       K     the attachment key (32 random bytes) sealed under the master
//                 key as sealed bytes: version byte 1, 24-byte nonce, then
//                 XChaCha20-Poly1305 ciphertext with its 16-byte tag
//   7 + K   rest  the content sealed under the attachment key, as sealed bytes
//                 of the same form; its plaintext is
//                   4 bytes  M, the length of the header
//                   M bytes  the header: UTF-8 JSON {"id", "type", "name", "size"}
//                            (attachment id, MIME type, file name, content length)
//                   size     the content bytes
//
// Opening checks the magic, the version and every length before decrypting,
// and that the header names the attachment asked for and the content's length:
// a file copied over another's name fails instead of showing the wrong image.
import { cryptoService, dropKey, withKey } from '../crypto/cryptoService';
import { utf8Bytes, utf8Text } from './codec';

export const ATTACHMENT_MAGIC = 'ZATT';
export const ATTACHMENT_FORMAT_VERSION = 1;
export const INVALID_ATTACHMENT = 'Invalid attachment file';
export const ATTACHMENT_MISMATCH = 'Attachment file belongs to another attachment';

const MAGIC_BYTES = utf8Bytes(ATTACHMENT_MAGIC);
const PREFIX_BYTES = 7;

export interface AttachmentHeader {
  id: string;
  /** MIME type of the content. */
  type: string;
  name: string;
  size: number;
}

export interface OpenedAttachment {
  header: AttachmentHeader;
  content: Uint8Array;
}

function uint16(value: number): Uint8Array {
  return Uint8Array.of(value >>> 8, value & 0xff);
}

function uint32(value: number): Uint8Array {
  return Uint8Array.of(value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff);
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const joined = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
}

/** Seals `content` into an attachment file under a fresh key, wrapped under `masterKey`. */
export async function sealAttachment(header: Omit<AttachmentHeader, 'size'>, content: Uint8Array, masterKey: Uint8Array): Promise<Uint8Array> {
  const headerBytes = utf8Bytes(JSON.stringify({ id: header.id, type: header.type, name: header.name, size: content.length }));
  const plaintext = concat(uint32(headerBytes.length), headerBytes, content);
  try {
    return await withKey(await cryptoService.generateKey(), async (key) => {
      const wrapped = await cryptoService.encryptBytes(key, masterKey);
      const sealed = await cryptoService.encryptBytes(plaintext, key);
      return concat(MAGIC_BYTES, Uint8Array.of(ATTACHMENT_FORMAT_VERSION), uint16(wrapped.length), wrapped, sealed);
    });
  } finally {
    plaintext.fill(0);
  }
}

function readHeader(plaintext: Uint8Array): { header: AttachmentHeader; offset: number } {
  if (plaintext.length < 4) throw new Error(INVALID_ATTACHMENT);
  const length = ((plaintext[0]! << 24) >>> 0) + (plaintext[1]! << 16) + (plaintext[2]! << 8) + plaintext[3]!;
  if (4 + length > plaintext.length) throw new Error(INVALID_ATTACHMENT);
  let parsed: unknown;
  try {
    parsed = JSON.parse(utf8Text(plaintext.subarray(4, 4 + length)));
  } catch {
    throw new Error(INVALID_ATTACHMENT);
  }
  const record = (parsed ?? {}) as Record<string, unknown>;
  if (typeof record.id !== 'string' || typeof record.type !== 'string' || typeof record.name !== 'string' || typeof record.size !== 'number') {
    throw new Error(INVALID_ATTACHMENT);
  }
  return { header: { id: record.id, type: record.type, name: record.name, size: record.size }, offset: 4 + length };
}

/** Opens the attachment file of attachment `id`; fails on any other file or a wrong key. */
export async function openAttachment(id: string, file: Uint8Array, masterKey: Uint8Array): Promise<OpenedAttachment> {
  if (file.length < PREFIX_BYTES || MAGIC_BYTES.some((byte, i) => file[i] !== byte)) throw new Error(INVALID_ATTACHMENT);
  if (file[4] !== ATTACHMENT_FORMAT_VERSION) throw new Error(INVALID_ATTACHMENT);
  const wrappedLength = (file[5]! << 8) + file[6]!;
  if (PREFIX_BYTES + wrappedLength >= file.length) throw new Error(INVALID_ATTACHMENT);
  const key = await cryptoService.decryptBytes(file.subarray(PREFIX_BYTES, PREFIX_BYTES + wrappedLength), masterKey);
  let plaintext: Uint8Array;
  try {
    plaintext = await cryptoService.decryptBytes(file.subarray(PREFIX_BYTES + wrappedLength), key);
  } finally {
    dropKey(key);
  }
  const { header, offset } = readHeader(plaintext);
  if (header.id !== id) throw new Error(ATTACHMENT_MISMATCH);
  if (header.size !== plaintext.length - offset) throw new Error(INVALID_ATTACHMENT);
  return { header, content: plaintext.subarray(offset) };
}
