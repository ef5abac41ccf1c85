// An S3 client that shares no code with the host: @smithy/signature-v4 and
// fetch. Tests read back through it what the host's commands stored.
import { createHash, createHmac, type Hash, type Hmac } from 'node:crypto';
import { SignatureV4 } from '@smithy/signature-v4';

// What smithy hands a hash: text or binary data of any view.
type SourceData = string | ArrayBuffer | ArrayBufferView;

function bytes(data: SourceData): Uint8Array | string {
  return typeof data === 'string'
    ? data
    : ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data);
}

export class NodeSha256 {
  private readonly hash: Hash | Hmac;
  constructor(secret?: SourceData) {
    this.hash = secret === undefined ? createHash('sha256') : createHmac('sha256', bytes(secret));
  }
  update(data: SourceData): void {
    this.hash.update(bytes(data));
  }
  async digest(): Promise<Uint8Array> {
    return this.hash.digest();
  }
}

// RFC 3986 unreserved characters stay, everything else is %XX (slashes kept).
export function encodePath(path: string): string {
  return [...Buffer.from(path, 'utf8')]
    .map((byte) => {
      const c = String.fromCharCode(byte);
      return /[A-Za-z0-9\-._~/]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
    })
    .join('');
}

export interface IndependentObject {
  status: number;
  body: Buffer;
  etag: string | null;
  contentType: string | null;
}

export class IndependentS3 {
  private readonly signer: SignatureV4;
  private readonly url: URL;

  constructor(endpoint: string, private readonly bucket: string, accessKeyId: string, secretAccessKey: string) {
    this.url = new URL(endpoint);
    this.signer = new SignatureV4({
      service: 's3',
      region: 'us-east-1',
      credentials: { accessKeyId, secretAccessKey },
      sha256: NodeSha256,
      uriEscapePath: false,
    });
  }

  private async send(method: string, key: string, body?: Buffer): Promise<IndependentObject> {
    const path = encodePath(`/${this.bucket}/${key}`);
    const payloadHash = createHash('sha256').update(body ?? Buffer.alloc(0)).digest('hex');
    const signed = await this.signer.sign({
      method,
      protocol: this.url.protocol,
      hostname: this.url.hostname,
      port: Number(this.url.port),
      path,
      headers: { host: this.url.host, 'x-amz-content-sha256': payloadHash },
      body,
    });
    const response = await fetch(`${this.url.origin}${path}`, { method, headers: signed.headers, body });
    return {
      status: response.status,
      body: Buffer.from(await response.arrayBuffer()),
      etag: response.headers.get('etag'),
      contentType: response.headers.get('content-type'),
    };
  }

  get(key: string): Promise<IndependentObject> {
    return this.send('GET', key);
  }

  head(key: string): Promise<IndependentObject> {
    return this.send('HEAD', key);
  }

  put(key: string, body: Buffer): Promise<IndependentObject> {
    return this.send('PUT', key, body);
  }
}
