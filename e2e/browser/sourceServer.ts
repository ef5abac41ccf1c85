import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';

const webConfig = fileURLToPath(new URL('../../web/vite.config.ts', import.meta.url));

/**
 * Serves the web sources through Vite on 127.0.0.1, for tests that load a test page
 * beside the code it drives (`path` from the web root) instead of the built app.
 */
export async function serveSources(path: string): Promise<{ server: ViteDevServer; pageUrl: string }> {
  const server = await createServer({
    configFile: webConfig,
    logLevel: 'warn',
    cacheDir: fileURLToPath(new URL('../../node_modules/.vite-browser-tests', import.meta.url)),
    optimizeDeps: { entries: [path] },
    server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address !== 'object') throw new Error('The source server has no address');
  return { server, pageUrl: `http://127.0.0.1:${address.port}/${path}` };
}
