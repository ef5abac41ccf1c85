// Stands between the bridge and the S3 server and misbehaves on demand:
// error statuses, dropped or reset connections, answers cut short, silence
// and trickles. Faults queued with `script` serve the next requests in
// turn; faults given to `inject` serve the next requests of a kind; after
// them `fault` serves every request. It can also hold a chosen request until
// the test lets it through, so that the order of two clients' requests is
// chosen, not hoped for, and it counts the requests and body bytes it forwards.
import { createServer, request, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

export type Fault =
  | { kind: 'pass' }
  | { kind: 'status'; status: number; code?: string; message?: string; body?: string; headers?: Record<string, string> }
  | { kind: 'drop' }
  | { kind: 'reset' }
  | { kind: 'truncate' }
  | { kind: 'stall' }
  /** A 200 answer whose body never ends, `bytes` every `everyMs`. */
  | { kind: 'trickle'; bytes: number; everyMs: number };

export interface SeenRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
}

export interface HeldRequest extends SeenRequest {
  /** Lets the request go on: to the server, or to `fault` when one is given. */
  release(fault?: Fault): void;
}

export type RequestMatcher = (request: SeenRequest) => boolean;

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
  /** Every request that reached the proxy, oldest first. */
  seen: SeenRequest[];
  /** Connections opened to the proxy so far. */
  connections: number;
  /** Faults for the next requests, one each, before `fault` applies again. */
  script(faults: Fault[]): void;
  /** The next requests that `matches` meet these faults, one each. */
  inject(matches: RequestMatcher, faults: Fault[]): void;
  /** Resolves when the next request that `matches` arrives; it waits there until released. */
  hold(matches: RequestMatcher): Promise<HeldRequest>;
  traffic: Traffic;
  stop(): Promise<void>;
}

function errorDocument(code: string, message: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
}

export async function startFaultProxy(upstreamPort: number): Promise<FaultProxy> {
  const sockets = new Set<Socket>();
  const timers = new Set<NodeJS.Timeout>();
  let scripted: Fault[] = [];
  const holds: { matches: RequestMatcher; reached: (held: HeldRequest) => void }[] = [];
  const injected: { matches: RequestMatcher; faults: Fault[] }[] = [];
  const proxy: FaultProxy = {
    endpoint: '',
    fault: { kind: 'pass' },
    seen: [],
    connections: 0,
    script: (faults) => {
      scripted = [...faults];
    },
    inject: (matches, faults) => void injected.push({ matches, faults: [...faults] }),
    hold: (matches) => new Promise((reached) => holds.push({ matches, reached })),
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

  const trickle = (answer: ServerResponse, bytes: number, everyMs: number) => {
    answer.writeHead(200, { 'content-type': 'application/octet-stream' });
    const timer = setInterval(() => {
      if (answer.destroyed) {
        clearInterval(timer);
        timers.delete(timer);
        return;
      }
      answer.write(Buffer.alloc(bytes, 0x2a));
    }, everyMs);
    timers.add(timer);
  };

  /** Waits while the request is held; gives the fault it was released to, if any. */
  const heldUntilReleased = (request: SeenRequest): Promise<Fault | undefined> => {
    const at = holds.findIndex((hold) => hold.matches(request));
    if (at === -1) return Promise.resolve(undefined);
    const [hold] = holds.splice(at, 1);
    return new Promise((release) => hold!.reached({ ...request, release }));
  };

  const injectedFault = (request: SeenRequest): Fault | undefined => {
    const rule = injected.find((candidate) => candidate.matches(request) && candidate.faults.length > 0);
    return rule?.faults.shift();
  };

  const server = createServer(async (incoming, answer) => {
    const request = { method: incoming.method ?? '', url: incoming.url ?? '', headers: incoming.headers };
    proxy.seen.push(request);
    proxy.traffic.requests += 1;
    const fault = (await heldUntilReleased(request)) ?? injectedFault(request) ?? scripted.shift() ?? proxy.fault;
    switch (fault.kind) {
      case 'pass':
      case 'truncate':
        forward(incoming, answer, fault.kind === 'truncate');
        return;
      case 'status': {
        incoming.resume();
        const body = fault.body ?? (fault.code ? errorDocument(fault.code, fault.message ?? '') : '');
        answer.writeHead(fault.status, {
          'content-type': 'application/xml',
          'content-length': Buffer.byteLength(body),
          ...fault.headers,
        });
        answer.end(incoming.method === 'HEAD' ? undefined : body);
        return;
      }
      case 'drop':
        incoming.socket.destroy();
        return;
      case 'reset':
        incoming.socket.resetAndDestroy();
        return;
      case 'stall':
        incoming.resume();
        return;
      case 'trickle':
        incoming.resume();
        trickle(answer, fault.bytes, fault.everyMs);
        return;
    }
  });
  server.on('connection', (socket) => {
    proxy.connections += 1;
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  proxy.endpoint = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  proxy.stop = () =>
    new Promise<void>((resolve) => {
      for (const timer of timers) clearInterval(timer);
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    });
  return proxy;
}
