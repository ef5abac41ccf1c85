import type { Sodium } from './sodium';

export interface KdfLimits {
  opslimit: number;
  memlimit: number;
}

export interface Argon2Request extends KdfLimits {
  /** The password as UTF-8; overwritten once the key is made. */
  password: Uint8Array;
  salt: Uint8Array;
}

/** Argon2id 1.3, 32-byte output, as libsodium's crypto_pwhash runs it (one lane). */
export function argon2id(sodium: Sodium, request: Argon2Request): Uint8Array {
  try {
    return sodium.crypto_pwhash(
      32,
      request.password,
      request.salt,
      request.opslimit,
      request.memlimit,
      sodium.crypto_pwhash_ALG_ARGON2ID13,
    );
  } finally {
    request.password.fill(0);
  }
}
