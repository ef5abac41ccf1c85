import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Plain-browser tests: the built app in Debian's Chromium, served on loopback.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['**/*.test.ts'],
    environment: 'node',
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
