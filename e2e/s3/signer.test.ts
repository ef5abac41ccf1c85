// The host's Signature V4 signer against @smithy/signature-v4 on generated S3
// requests: keys with blanks and non-ASCII text, unsorted and empty query
// parameters, header values with runs of blanks, non-default ports.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { SignatureV4 } from '@smithy/signature-v4';
import { describe, expect, it } from 'vitest';
import { encodePath, NodeSha256 } from './independentS3';

const SIGNER_TOOL =
  process.env.ZAREL_SIGV4_TOOL || fileURLToPath(new URL('../../build/host/tests/zarel-sigv4-sign', import.meta.url));

interface GeneratedRequest {
  accessKeyId: string;
  secretAccessKey: string;
  region: string;
  timeMs: number;
  method: string;
  path: string;
  query: [string, string][];
  headers: [string, string][];
  payloadHash: string;
}

// A fixed-seed generator keeps failures reproducible.
function generator(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

function generateRequests(count: number): GeneratedRequest[] {
  const random = generator(20240307);
  const pick = <T>(items: T[]): T => items[Math.floor(random() * items.length)]!;
  const keyParts = ['docs', 'd_文件 一', 'résumé', 'a+b=c', 'x y', '(1)', 'emoji-🙂', 'tilde~', 'semi;colon', '%41'];
  const hosts = ['127.0.0.1:9000', 'localhost:4568', 'bkt.oss-cn-hangzhou.aliyuncs.com', 's3.amazonaws.com', '[::1]:8080'];
  const requests: GeneratedRequest[] = [];
  for (let i = 0; i < count; i++) {
    const segments = Array.from({ length: 1 + Math.floor(random() * 4) }, () => pick(keyParts));
    const query: [string, string][] = [];
    if (random() < 0.6) {
      query.push(['prefix', pick(['', 'vaults/', 'a b/', 'ü/'])], ['list-type', '2']);
      if (random() < 0.5) query.push(['continuation-token', 'AbC+/=='], ['max-keys', String(Math.floor(random() * 1000))]);
    }
    if (random() < 0.3) query.push(['location', '']);
    const headers: [string, string][] = [['Host', pick(hosts)]];
    if (random() < 0.5) headers.push(['Content-Type', pick(['image/png', 'application/octet-stream'])]);
    if (random() < 0.5) headers.push(['X-Amz-Meta-Note', `  two   blanks  ${i}  `]);
    requests.push({
      accessKeyId: `AKID${i}`,
      secretAccessKey: `secret/${i}+${pick(['a', 'b'])}`,
      region: pick(['us-east-1', 'cn-hangzhou', 'auto', 'eu-west-1']),
      timeMs: Date.UTC(2025, 2, 7, 10, 0, 0) + Math.floor(random() * 1e10),
      method: pick(['GET', 'PUT', 'DELETE', 'HEAD']),
      path: `/${segments.join('/')}`,
      query,
      headers,
      payloadHash: createHash('sha256').update(`body ${i}`).digest('hex'),
    });
  }
  return requests;
}

describe('Signature V4 signer', () => {
  it('matches @smithy/signature-v4 on generated S3 requests', async () => {
    expect(existsSync(SIGNER_TOOL), `${SIGNER_TOOL} is not built (make build builds it)`).toBe(true);
    const requests = generateRequests(200);
    const run = spawnSync(SIGNER_TOOL, { input: JSON.stringify(requests), encoding: 'utf8' });
    expect(run.status, run.stderr).toBe(0);
    const ours = JSON.parse(run.stdout) as { authorization: string; encodedPath: string }[];

    for (const [i, request] of requests.entries()) {
      const smithy = new SignatureV4({
        service: 's3',
        region: request.region,
        credentials: { accessKeyId: request.accessKeyId, secretAccessKey: request.secretAccessKey },
        sha256: NodeSha256,
        uriEscapePath: false,
      });
      const query: Record<string, string> = {};
      for (const [name, value] of request.query) query[name] = value;
      const headers: Record<string, string> = { 'x-amz-content-sha256': request.payloadHash };
      for (const [name, value] of request.headers) headers[name] = value;
      const signed = await smithy.sign(
        { method: request.method, protocol: 'https:', hostname: 'unused', path: encodePath(request.path), query, headers },
        { signingDate: new Date(request.timeMs) },
      );
      expect(ours[i]!.encodedPath, request.path).toBe(encodePath(request.path));
      // smithy separates the three parts with ", ", AWS's examples with ",".
      expect(ours[i]!.authorization, JSON.stringify(request)).toBe(signed.headers.authorization!.replaceAll(', ', ','));
    }
  });
});
