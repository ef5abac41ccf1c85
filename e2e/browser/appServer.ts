import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { type Browser, chromium } from 'playwright-core';
import { type PreviewServer, preview } from 'vite';

const webConfig = fileURLToPath(new URL('../../web/vite.config.ts', import.meta.url));
const builtIndex = fileURLToPath(new URL('../../build/web/index.html', import.meta.url));
export const artifactsDir = fileURLToPath(new URL('../artifacts', import.meta.url));

function freeLoopbackPort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** Serves build/web on 127.0.0.1; the caller closes it. */
export async function serveBuiltApp(): Promise<{ server: PreviewServer; baseUrl: string }> {
  if (!existsSync(builtIndex)) throw new Error(`${builtIndex} is missing: run "npm run build" first`);
  const port = await freeLoopbackPort();
  const server = await preview({
    configFile: webConfig,
    logLevel: 'warn',
    preview: { host: '127.0.0.1', port, strictPort: true, open: false },
  });
  return { server, baseUrl: `http://127.0.0.1:${port}` };
}

/** Debian's Chromium; Playwright gives every launch a fresh temporary profile. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
