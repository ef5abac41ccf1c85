import { createPinia } from 'pinia';
import { createApp } from 'vue';
import { useFilesStore } from './files/filesStore';
import { useSyncStore } from './sync/syncStore';
import { useTelemetryStore } from './telemetry/telemetryStore';
import { createLogger } from './runtime/logger';
import { narrowPageConnections } from './runtime/contentPolicy';
import { runtimeBridge } from './runtime/runtimeBridge';
import App from './shell/App.vue';
import { createAppI18n } from './shell/i18n';
import { createAppRouter } from './shell/router';
import { useThemeStore } from './shell/themeStore';
import { preloadSodium } from './vault/crypto/sodium';
import { useVaultStore } from './vault/vaultStore';

const logger = createLogger('App');

// The files store reads the vault's state, so the vault store starts first.
async function start(): Promise<void> {
  if (runtimeBridge.runtime.hasNativeHost) narrowPageConnections();
  const pinia = createPinia();
  const app = createApp(App).use(pinia);
  try {
    await useVaultStore(pinia).init();
    // A native preview in a plain browser claims a host that has no key-value store to read.
    const previewOnly = runtimeBridge.runtime.hasNativeHost && !runtimeBridge.runtime.isDesktop;
    if (!previewOnly) {
      await useFilesStore(pinia).init();
      await useTelemetryStore(pinia).init();
      await useSyncStore(pinia).init();
    }
  } catch (error) {
    // The screens still come up; the navigation guard retries the vault.
    logger.error('Failed to initialize stores', error);
  }
  useThemeStore(pinia);
  app.use(createAppRouter()).use(createAppI18n()).mount('#app');
  // The unlock's decryption needs it; the first screen does not.
  preloadSodium();
}

void start();
