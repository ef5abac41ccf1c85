import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { PreviewServer } from 'vite';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { artifactsDir, launchChromium, serveBuiltApp } from './appServer';

let server: PreviewServer;
let baseUrl: string;
let browser: Browser;
let context: BrowserContext;
let pageErrors: string[];

beforeAll(async () => {
  ({ server, baseUrl } = await serveBuiltApp());
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  context = await browser.newContext({ viewport: { width: 900, height: 560 } });
  pageErrors = [];
});

afterEach(async () => {
  await context.close();
  // Script errors and blocked resources (a Content-Security-Policy violation among them).
  expect(pageErrors).toEqual([]);
});

async function open(query = ''): Promise<Page> {
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    // A <meta> policy cannot carry frame-ancestors; Chromium says so on every load.
    if (message.type() === 'error' && !message.text().includes("'frame-ancestors'")) {
      pageErrors.push(message.text());
    }
  });
  await page.goto(`${baseUrl}/${query}#/runtime`);
  await page.getByTestId('runtime-kind').waitFor();
  return page;
}

function panel(page: Page) {
  return {
    heading: page.getByRole('heading', { level: 2 }),
    kind: page.getByTestId('runtime-kind'),
    platform: page.getByTestId('runtime-platform'),
    hasNativeHost: page.getByTestId('runtime-has-native-host'),
  };
}

describe('runtime panel in a plain browser', () => {
  it('shows browser mode in Chinese by default', async () => {
    const page = await open();
    const { heading, kind, platform, hasNativeHost } = panel(page);
    await expect(heading.textContent()).resolves.toBe('运行环境');
    await expect(kind.getAttribute('data-kind')).resolves.toBe('browser');
    await expect(kind.textContent()).resolves.toBe('浏览器');
    await expect(platform.textContent()).resolves.toBe('browser');
    await expect(hasNativeHost.innerText()).resolves.toBe('否');
    await expect(page.evaluate('document.documentElement.lang')).resolves.toBe('zh-CN');

    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: join(artifactsDir, 'runtime-panel-browser.png') });
  });

  it.each([
    ['?previewNative', '是'],
    ['?previewNative=', '是'],
    ['?previewNative=1', '是'],
    ['?previewNative=false', '否'],
  ])('reports the native host flag for %s', async (query, shown) => {
    const page = await open(query);
    await expect(panel(page).hasNativeHost.innerText()).resolves.toBe(shown);
    await expect(panel(page).kind.getAttribute('data-kind')).resolves.toBe('browser');
  });

  it('switches to English and keeps the choice across reloads', async () => {
    const page = await open('?previewNative');
    await page.getByTestId('language-select').selectOption('en-US');
    const { heading, kind, hasNativeHost } = panel(page);
    await expect(heading.textContent()).resolves.toBe('Runtime');
    await expect(kind.textContent()).resolves.toBe('Browser');
    await expect(hasNativeHost.innerText()).resolves.toBe('Yes');
    await expect(page.evaluate('localStorage.getItem("zarel-language")')).resolves.toBe('en-US');

    await page.reload();
    await expect(panel(page).heading.textContent()).resolves.toBe('Runtime');
    await expect(page.evaluate('document.documentElement.lang')).resolves.toBe('en-US');
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: join(artifactsDir, 'runtime-panel-english.png') });
  });

  it('takes the language from the earlier product key', async () => {
    const page = await open();
    await page.evaluate('localStorage.setItem("kesti-language", "en-US")');
    await page.reload();
    await expect(panel(page).heading.textContent()).resolves.toBe('Runtime');
    await expect(page.evaluate('localStorage.getItem("zarel-language")')).resolves.toBe('en-US');
  });
});
