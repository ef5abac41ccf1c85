// A loopback HTTPS diagnostics collector for tests: what a service at an
// address takes at "/track", with a certificate made for the test (trust
// its file through SSL_CERT_FILE).
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { makeLoopbackCertificate } from '../../runtime/testing/loopbackCertificate';

export interface Collector {
  origin: string;
  certificateFile: string;
  received: Record<string, unknown>[];
  /** Answers 500 to the records this says no to. */
  refuse: (record: Record<string, unknown>) => boolean;
  stop(): Promise<void>;
}

/** Starts on a free port; its certificate file is "collector.pem" in `folder`. */
export async function startCollector(folder: string): Promise<Collector> {
  const { key, cert } = makeLoopbackCertificate(folder, 'collector');
  const collector = { received: [] as Record<string, unknown>[], refuse: (_: Record<string, unknown>) => false } as Collector;
  const server: Server = createServer({ key, cert }, (request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      if (request.method !== 'POST' || request.url !== '/track' || request.headers['content-type'] !== 'application/json') {
        response.writeHead(404).end();
        return;
      }
      const record = JSON.parse(body) as Record<string, unknown>;
      if (collector.refuse(record)) {
        response.writeHead(500).end();
        return;
      }
      collector.received.push(record);
      response.writeHead(204).end();
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  collector.origin = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
  collector.certificateFile = join(folder, 'collector.pem');
  collector.stop = () => new Promise((done) => server.close(() => done()));
  return collector;
}
