import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const webConfig = fileURLToPath(new URL('../../web/vite.config.ts', import.meta.url));

/**
 * Serves the web sources through Vite on 127.0.0.1, for tests that load a test page
 * beside the code it drives (`path` from the web root) instead of the built app.
 */
export async function serveSources(path: string): Promise<{ pageUrl: string; stop(): Promise<void> }> {
  // Dependencies are bundled afresh each time: a bundle kept from older sources lacks
  // what they import since, is rebuilt while the page loads, and the page (without
  // hot reload) stays on requests the server refuses as outdated.
  const cacheDir = mkdtempSync(join(tmpdir(), 'zarel-vite-deps-'));
  const server = await createServer({
    configFile: webConfig,
    logLevel: 'warn',
    cacheDir,
    optimizeDeps: { entries: [path] },
    server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
  });
  const stop = async () => {
    await server.close();
    rmSync(cacheDir, { recursive: true, force: true });
  };
  try {
    await server.listen();
    const address = server.httpServer?.address();
    if (!address || typeof address !== 'object') throw new Error('The source server has no address');
    return { pageUrl: `http://127.0.0.1:${address.port}/${path}`, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
