import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Two devices (two processes, two bridges, two vault folders) syncing through
// s3rver on loopback, with a fault proxy in front of each.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
