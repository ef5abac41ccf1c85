// Stands between the bridge and the S3 server and misbehaves on demand:
// error statuses, dropped connections, answers cut short, silence. It can
// also hold a chosen request until the test lets it through, so that the
// order of two clients' requests is chosen, not hoped for, and it counts the
// requests and body bytes it forwards.
import { createServer, request, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

export type Fault =
  | { kind: 'pass' }
  | { kind: 'status'; status: number; code?: string; message?: string }
  | { kind: 'drop' }
  | { kind: 'truncate' }
  | { kind: 'stall' };

export interface ProxiedRequest {
  method: string;
  /** The path and query as sent, e.g. "/bucket/vaults/v/manifest.enc". */
  url: string;
}

export interface HeldRequest extends ProxiedRequest {
  /** Lets the request go on: to the server, or to `fault` when one is given. */
  release(fault?: Fault): void;
}

export interface Traffic {
  requests: number;
  /** Request body bytes sent on to the server. */
  bytesUp: number;
  /** Response body bytes received from the server. */
  bytesDown: number;
}

export interface FaultProxy {
  endpoint: string;
  fault: Fault;
  /** Resolves when the next request that `matches` arrives; it waits there until released. */
  hold(matches: (request: ProxiedRequest) => boolean): Promise<HeldRequest>;
  /** The next requests that `matches` meet these faults, one each. */
  inject(matches: (request: ProxiedRequest) => boolean, faults: Fault[]): void;
  traffic: Traffic;
  stop(): Promise<void>;
}

function errorDocument(code: string, message: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
}

export async function startFaultProxy(upstreamPort: number): Promise<FaultProxy> {
  const sockets = new Set<Socket>();
  type Matcher = (request: ProxiedRequest) => boolean;
  const holds: { matches: Matcher; reached: (held: HeldRequest) => void }[] = [];
  const injected: { matches: Matcher; faults: Fault[] }[] = [];
  const proxy: FaultProxy = {
    endpoint: '',
    fault: { kind: 'pass' },
    hold: (matches) => new Promise((reached) => holds.push({ matches, reached })),
    inject: (matches, faults) => void injected.push({ matches, faults: [...faults] }),
    traffic: { requests: 0, bytesUp: 0, bytesDown: 0 },
    stop: async () => {},
  };

  const forward = (incoming: IncomingMessage, answer: ServerResponse, truncate: boolean) => {
    const outgoing = request(
      { host: '127.0.0.1', port: upstreamPort, method: incoming.method, path: incoming.url, headers: incoming.headers },
      (upstream) => {
        upstream.on('data', (chunk: Buffer) => {
          proxy.traffic.bytesDown += chunk.length;
        });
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
    incoming.on('data', (chunk: Buffer) => {
      proxy.traffic.bytesUp += chunk.length;
    });
    incoming.pipe(outgoing);
  };

  /** Waits while the request is held; gives the fault it was released to, if any. */
  const heldUntilReleased = (request: ProxiedRequest): Promise<Fault | undefined> => {
    const at = holds.findIndex((hold) => hold.matches(request));
    if (at === -1) return Promise.resolve(undefined);
    const [hold] = holds.splice(at, 1);
    return new Promise((release) => hold!.reached({ ...request, release }));
  };

  const injectedFault = (request: ProxiedRequest): Fault | undefined => {
    const rule = injected.find((candidate) => candidate.matches(request) && candidate.faults.length > 0);
    return rule?.faults.shift();
  };

  const server = createServer(async (incoming, answer) => {
    proxy.traffic.requests += 1;
    const request = { method: incoming.method ?? '', url: incoming.url ?? '' };
    const fault = (await heldUntilReleased(request)) ?? injectedFault(request) ?? proxy.fault;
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
