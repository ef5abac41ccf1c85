// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { createAppI18n } from '../../shell/i18n';
import OneTimeCode from './OneTimeCode.vue';
import { parseOtpAuthUri, totpAt } from './totp';

// The RFC 6238 SHA-1 seed, with eight digits.
const URI = 'otpauth://totp/Example:alice?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8';

function mount(item: object) {
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(OneTimeCode, { item });
  app.use(createAppI18n());
  app.mount(host);
  return { host, unmount: () => app.unmount() };
}

const text = (host: HTMLElement, testId: string) => host.querySelector(`[data-testid="${testId}"]`)?.textContent?.trim();

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await vi.advanceTimersByTimeAsync(0);
    await nextTick();
  }
}

describe('one-time code', () => {
  afterEach(() => vi.useRealTimers());

  it('shows the current code and the seconds left, moves on with the clock, and never shows the secret', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    vi.setSystemTime(59_000);
    const { host, unmount } = mount({ fields: { otpSecret: URI } });
    await vi.waitFor(async () => {
      await settle();
      expect(text(host, 'one-time-code-value')).toBe('94287082');
    });
    expect(text(host, 'one-time-code-seconds')).toBe('1 秒后刷新');
    expect(host.textContent).not.toContain('GEZDGNBV');

    await vi.advanceTimersByTimeAsync(1000);
    const next = await totpAt(parseOtpAuthUri(URI)!, 60_000);
    await vi.waitFor(async () => {
      await settle();
      expect(text(host, 'one-time-code-value')).toBe(next.code);
    });
    expect(text(host, 'one-time-code-seconds')).toBe('30 秒后刷新');
    unmount();
  });

  it('shows nothing without a secret and says so when the stored secret is not usable', async () => {
    const none = mount({ fields: { username: 'alice' } });
    await nextTick();
    expect(none.host.textContent?.trim()).toBe('');
    const broken = mount({ fields: { otpSecret: 'otpauth://totp/x?secret=GEZDGNBV&digits=12' } });
    await nextTick();
    expect(broken.host.textContent?.trim()).toBe('一次性密码密钥无效');
  });
});
