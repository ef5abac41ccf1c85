import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import enUS from './i18n/en-US';
import zhCN from './i18n/zh-CN';
import { notifications, notify } from './notifications';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  notifications.splice(0);
  vi.useRealTimers();
});

describe('notifications', () => {
  it('stacks newest last with increasing ids and the level of the call', () => {
    notify.success('saved');
    notify.error('broken');
    notify.info('fyi');
    expect(notifications.map((n) => [n.level, n.message])).toEqual([
      ['success', 'saved'],
      ['error', 'broken'],
      ['info', 'fyi'],
    ]);
    const ids = notifications.map((n) => n.id);
    expect(ids[1]! - ids[0]!).toBe(1);
    expect(ids[2]! - ids[1]!).toBe(1);
  });

  it.each([
    ['success', 4000],
    ['info', 4000],
    ['warning', 5200],
    ['error', 7000],
  ] as const)('a %s notification stays %i ms', (level, ms) => {
    notify[level]('message');
    vi.advanceTimersByTime(ms - 1);
    expect(notifications).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(notifications).toHaveLength(0);
  });

  it('dismisses one at once and leaves the others', () => {
    notify.warning('first');
    notify.warning('second');
    notify.dismiss(notifications[0]!.id);
    expect(notifications.map((n) => n.message)).toEqual(['second']);
    vi.runAllTimers();
    expect(notifications).toHaveLength(0);
  });

  it('titles each level in both languages', () => {
    expect(zhCN.notifications.title).toEqual({ success: '操作成功', info: '提示', warning: '请注意', error: '操作失败' });
    expect(zhCN.notifications.dismiss).toBe('关闭提示');
    expect(Object.keys(enUS.notifications.title).sort()).toEqual(['error', 'info', 'success', 'warning']);
  });
});
