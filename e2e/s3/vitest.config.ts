import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The host's S3 commands through zarel-bridge against s3rver on loopback.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['**/*.test.ts'],
    environment: 'node',
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
