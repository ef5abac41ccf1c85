// Stands between the bridge and the S3 server and misbehaves on demand:
// error statuses, dropped connections, answers cut short, silence.
import { createServer, request, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

export type Fault =
  | { kind: 'pass' }
  | { kind: 'status'; status: number; code?: string; message?: string }
  | { kind: 'drop' }
  | { kind: 'truncate' }
  | { kind: 'stall' };

export interface FaultProxy {
  endpoint: string;
  fault: Fault;
  stop(): Promise<void>;
}

function errorDocument(code: string, message: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
}

export async function startFaultProxy(upstreamPort: number): Promise<FaultProxy> {
  const sockets = new Set<Socket>();
  const proxy: FaultProxy = { endpoint: '', fault: { kind: 'pass' }, stop: async () => {} };

  const forward = (incoming: IncomingMessage, answer: ServerResponse, truncate: boolean) => {
    const outgoing = request(
      { host: '127.0.0.1', port: upstreamPort, method: incoming.method, path: incoming.url, headers: incoming.headers },
      (upstream) => {
        if (!truncate) {
          answer.writeHead(upstream.statusCode ?? 502, upstream.headers);
          upstream.pipe(answer);
          return;
        }
        // Promise the whole body, send a few bytes, then hang up.
        const length = Number(upstream.headers['content-length'] ?? 0);
        answer.writeHead(upstream.statusCode ?? 502, { ...upstream.headers, 'content-length': String(length + 64) });
        const hangUp = (chunk: Buffer) => {
          answer.write(chunk.subarray(0, 4), () => answer.socket?.destroy());
          upstream.destroy();
        };
        upstream.once('data', hangUp);
        upstream.once('end', () => hangUp(Buffer.alloc(0)));
      },
    );
    outgoing.on('error', () => answer.socket?.destroy());
    incoming.pipe(outgoing);
  };

  const server = createServer((incoming, answer) => {
    const fault = proxy.fault;
    switch (fault.kind) {
      case 'pass':
      case 'truncate':
        forward(incoming, answer, fault.kind === 'truncate');
        return;
      case 'status': {
        incoming.resume();
        const body = fault.code ? errorDocument(fault.code, fault.message ?? '') : '';
        answer.writeHead(fault.status, { 'content-type': 'application/xml', 'content-length': Buffer.byteLength(body) });
        answer.end(incoming.method === 'HEAD' ? undefined : body);
        return;
      }
      case 'drop':
        incoming.socket.destroy();
        return;
      case 'stall':
        incoming.resume();
        return;
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  proxy.endpoint = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  proxy.stop = () =>
    new Promise<void>((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    });
  return proxy;
}
