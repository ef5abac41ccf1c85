/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vite';

const webRoot = fileURLToPath(new URL('.', import.meta.url));
// One version for the host and the page.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

export default defineConfig({
  root: webRoot,
  base: '/',
  plugins: [vue()],
  define: {
    __ZAREL_VERSION__: JSON.stringify(version),
    // vue-i18n: Composition API only, no devtools hooks in production.
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_PROD_DEVTOOLS__: false,
  },
  // The desktop host's debug builds load this when started with ZAREL_DEV_SERVER.
  server: { host: '127.0.0.1', port: 5180, strictPort: true },
  build: {
    // The desktop host embeds this folder; its web view is Chromium 102.
    outDir: fileURLToPath(new URL('../build/web', import.meta.url)),
    emptyOutDir: true,
    target: 'chrome102',
  },
  test: {
    include: ['**/*.test.ts'],
    environment: 'node',
    // Timings are the benchmarks' business: a busy or slow machine (key derivations, the
    // bridge process) must not fail a test that would pass given the time.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    restoreMocks: true,
    unstubGlobals: true,
  },
});
