// A loopback HTTPS update server for the desktop tests: a certificate made
// for 127.0.0.1 in the test (the app trusts it through SSL_CERT_FILE), the
// release record at the updater's path, and the package; and minisign
// signatures made with libsodium, with the build's development key or one
// made in the test.
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import sodium from 'libsodium-wrappers-sumo';
import { makeLoopbackCertificate } from '../../web/runtime/testing/loopbackCertificate';

const DEV_KEY = resolve(import.meta.dirname, '../../build/host/dev-update-key/secret.json');

export interface SigningKey {
  keyId: Uint8Array;
  secretKey: Uint8Array;
}

/** The key the development build trusts (made by the build, its secret beside it). */
export function buildSigningKey(): SigningKey {
  const stored = JSON.parse(readFileSync(DEV_KEY, 'utf8')) as { keyId: string; secretKey: string };
  return { keyId: Uint8Array.from(Buffer.from(stored.keyId, 'hex')), secretKey: Uint8Array.from(Buffer.from(stored.secretKey, 'base64')) };
}

/** A key made here, that no build trusts. */
export async function newSigningKey(): Promise<SigningKey> {
  await sodium.ready;
  return { keyId: sodium.randombytes_buf(8), secretKey: sodium.crypto_sign_keypair().privateKey };
}

/** The minisign signature file of `bytes` (prehashed), as base64 of its text: what a release record carries. */
export async function minisign(bytes: Uint8Array, key: SigningKey, trustedComment: string): Promise<string> {
  await sodium.ready;
  const signature = sodium.crypto_sign_detached(sodium.crypto_generichash(64, bytes, null), key.secretKey);
  const comment = new TextEncoder().encode(trustedComment);
  const global = sodium.crypto_sign_detached(new Uint8Array([...signature, ...comment]), key.secretKey);
  const line = Buffer.from([...Buffer.from('ED'), ...key.keyId, ...signature]).toString('base64');
  const text = `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trustedComment}\n${Buffer.from(global).toString('base64')}\n`;
  return Buffer.from(text).toString('base64');
}

export interface Offer {
  /** The release record (a text is sent as it is), or null for "no update" (204). */
  release: Record<string, unknown> | string | null;
  package: Uint8Array;
  /** Send the package without its length (chunked), as some servers do. */
  withoutLength?: boolean;
}

export class UpdateServer {
  offer: Offer = { release: null, package: new Uint8Array() };
  readonly requests: string[] = [];

  private constructor(
    private readonly server: Server,
    readonly certificateFile: string,
  ) {}

  /** Starts on a free loopback port, with a certificate for 127.0.0.1 written into `folder`. */
  static async start(folder: string): Promise<UpdateServer> {
    const { key, cert, certificateFile } = makeLoopbackCertificate(folder, 'update-server');
    let updates: UpdateServer | undefined;
    const server = createServer({ key, cert }, (request, response) => {
      const offer = updates!.offer;
      updates!.requests.push(`${request.method} ${request.url}`);
      if (request.url?.startsWith('/updates/')) {
        if (!offer.release) {
          response.writeHead(204).end();
          return;
        }
        const record = typeof offer.release === 'string' ? offer.release : JSON.stringify(offer.release);
        response.writeHead(200, { 'content-type': 'application/json' }).end(record);
        return;
      }
      if (request.url === '/package') {
        response.writeHead(200, offer.withoutLength ? {} : { 'content-length': String(offer.package.length) });
        if (request.method === 'HEAD') {
          response.end();
          return;
        }
        // In pieces, so a server that gives no length sends it chunked.
        response.write(offer.package.subarray(0, offer.package.length >> 1));
        response.end(offer.package.subarray(offer.package.length >> 1));
        return;
      }
      response.writeHead(404).end();
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    updates = new UpdateServer(server, certificateFile);
    return updates;
  }

  get origin(): string {
    return `https://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  /** The updater's endpoint setting for this server. */
  get endpoint(): string {
    return `${this.origin}/updates/{{target}}/{{arch}}/{{current_version}}`;
  }

  stop(): Promise<void> {
    return new Promise((done) => this.server.close(() => done()));
  }
}
