import { describe, expect, it, vi } from 'vitest';
import { PRODUCT_PAGES, runTitlebarCommand, showsTitlebarMenus, titlebarStyle } from './titlebarMenus';

describe('titlebarStyle', () => {
  it.each([
    ['windows', true, 'Linux x86_64', 'windows'],
    ['macos', true, 'Win32', 'macos'],
    ['linux', true, 'Win32', 'gnome'],
    ['desktop', true, 'MacIntel', 'macos'],
    ['desktop', true, 'Win32', 'windows'],
    ['desktop', true, 'Linux x86_64', 'gnome'],
    ['desktop', true, '', 'windows'],
    ['browser', false, '', 'browser'],
  ] as const)('host %s (desktop %s, browser says %j) looks like %s', (host, desktop, browser, style) => {
    expect(titlebarStyle(host, desktop, browser)).toBe(style);
  });

  it('carries the menus wherever the native menu bar is hidden', () => {
    expect([showsTitlebarMenus('windows'), showsTitlebarMenus('gnome'), showsTitlebarMenus('macos'), showsTitlebarMenus('browser')]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

describe('runTitlebarCommand', () => {
  it.each([
    ['open-about', 'url', PRODUCT_PAGES['open-about']],
    ['open-docs', 'url', PRODUCT_PAGES['open-docs']],
    ['open-feedback', 'url', PRODUCT_PAGES['open-feedback']],
    ['check-updates', 'updates', undefined],
    ['reload', 'command', 'reload'],
    ['toggle-devtools', 'command', 'toggle-devtools'],
    ['fullscreen', 'command', 'fullscreen'],
    ['toString', 'command', 'toString'],
  ] as const)('sends %s to the %s target', async (id, target, argument) => {
    const targets = { openUrl: vi.fn(async () => {}), runAppCommand: vi.fn(async () => {}), checkForUpdates: vi.fn(async () => {}) };
    await runTitlebarCommand(id, targets);
    const called = { url: targets.openUrl, command: targets.runAppCommand, updates: targets.checkForUpdates }[target]!;
    expect(called).toHaveBeenCalledTimes(1);
    if (argument !== undefined) expect(called).toHaveBeenCalledWith(argument);
    const others = Object.values(targets).filter((fn) => fn !== called);
    for (const other of others) expect(other).not.toHaveBeenCalled();
  });
});
