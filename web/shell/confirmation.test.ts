import { afterEach, describe, expect, it } from 'vitest';
import { accept, cancel, completeConfirmation, confirm, pendingConfirmation } from './confirmation';
import enUS from './i18n/en-US';
import zhCN from './i18n/zh-CN';

afterEach(() => cancel());

const translator = (messages: typeof zhCN) => (key: string) =>
  key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], messages) as string;

describe('confirmation requests', () => {
  it('fills the defaults from the catalogue: Chinese texts by default, English ones in English', () => {
    expect(completeConfirmation('Delete it?', translator(zhCN))).toEqual({
      title: '请确认操作',
      message: 'Delete it?',
      confirmLabel: '确认',
      cancelLabel: '取消',
      tone: 'default',
    });
    expect(completeConfirmation({ message: 'm' }, translator(enUS))).toMatchObject({
      title: 'Please confirm',
      confirmLabel: 'Confirm',
      cancelLabel: 'Cancel',
    });
  });

  it('keeps the texts and tone a request gives', () => {
    const request = { title: 'T', message: 'M', confirmLabel: 'Yes', cancelLabel: 'No', tone: 'danger' } as const;
    expect(completeConfirmation(request, translator(zhCN))).toEqual(request);
  });
});

describe('confirmation service', () => {
  it('answers true on accept and false on cancel, and closes', async () => {
    const accepted = confirm('first');
    expect(pendingConfirmation.value?.input).toBe('first');
    accept();
    await expect(accepted).resolves.toBe(true);
    expect(pendingConfirmation.value).toBeNull();

    const cancelled = confirm({ message: 'second', tone: 'danger' });
    cancel();
    await expect(cancelled).resolves.toBe(false);
    expect(pendingConfirmation.value).toBeNull();
  });

  it('answers an open confirmation false when a new one opens, and keeps the new one open', async () => {
    const first = confirm('first');
    const second = confirm('second');
    await expect(first).resolves.toBe(false);
    expect(pendingConfirmation.value?.input).toBe('second');
    accept();
    await expect(second).resolves.toBe(true);
  });

  it('ignores accept and cancel with nothing open', () => {
    expect(() => {
      accept();
      cancel();
    }).not.toThrow();
    expect(pendingConfirmation.value).toBeNull();
  });
});
