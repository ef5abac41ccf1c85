import { describe, expect, it } from 'vitest';
import { testItem } from '../testing/workspaceFactories';
import { daysUntil, effectiveStatus, reminders } from './reminders';

const NOW = Date.UTC(2030, 5, 15, 12);
const DAY = 86_400_000;

describe('expiry and rotation reminders', () => {
  it.each([
    ['no dates', {}, 'active'],
    ['an expiry long ahead', { expiresAt: NOW + 30 * DAY }, 'active'],
    ['an expiry within two weeks', { expiresAt: NOW + 14 * DAY }, 'expiring'],
    ['an expiry past', { expiresAt: NOW - 1 }, 'expired'],
    ['a rotation past', { nextRotationAt: NOW - DAY }, 'rotation-due'],
    ['an expiry past beside a rotation past', { expiresAt: NOW - DAY, nextRotationAt: NOW - DAY }, 'expired'],
    ['saved as expired, its expiry since moved ahead', { status: 'expired' as const, expiresAt: NOW + 60 * DAY }, 'active'],
    ['disabled and past its expiry', { status: 'disabled' as const, expiresAt: NOW - DAY }, 'disabled'],
  ])('%s: %s', (_, dates, expected) => {
    expect(effectiveStatus({ status: 'active', ...dates }, NOW)).toBe(expected);
  });

  it('lists what is near or past, soonest first, and leaves out the far and the disabled', () => {
    const items = [
      testItem('far', 'apikey', { expiresAt: NOW + 40 * DAY }),
      testItem('rotate-soon', 'server', { nextRotationAt: NOW + 3 * DAY }),
      testItem('expired', 'account', { expiresAt: NOW - 2 * DAY }),
      testItem('off', 'account', { status: 'disabled', expiresAt: NOW - 9 * DAY }),
      testItem('expiring', 'website', { expiresAt: NOW + 10 * DAY, nextRotationAt: NOW - DAY }),
    ];
    expect(reminders(items, NOW).map((reminder) => [reminder.item.id, reminder.kind])).toEqual([
      ['expired', 'expired'],
      ['rotate-soon', 'rotationSoon'],
      ['expiring', 'expiring'],
    ]);
    expect([daysUntil(NOW - 2 * DAY, NOW), daysUntil(NOW + 2.5 * DAY, NOW)]).toEqual([-2, 3]);
  });
});
