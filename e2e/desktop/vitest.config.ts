import { defineConfig } from 'vitest/config';

// The real desktop host, one app at a time.
export default defineConfig({
  test: {
    include: ['e2e/desktop/**/*.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
