// @vitest-environment happy-dom
// Where the connection fields stand: the restore card keeps every field in
// view, the settings panel puts what the provider seldom needs under
// "advanced"; each form's test ids carry its own prefix.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import { mountInPage, unmountAll } from '../shell/testing/pageMount';
import S3ConnectionFields from './S3ConnectionFields.vue';
import type { S3ProviderId } from './s3Providers';
import { useProviderConfigController } from './useProviderConfigController';

async function mountFields(layout: 'card' | 'panel', testIdPrefix: string, provider: S3ProviderId): Promise<HTMLElement> {
  const withController = defineComponent({
    setup() {
      const controller = useProviderConfigController({ resetOnProviderChange: layout === 'card' });
      controller.provider.value = provider;
      return () => h(S3ConnectionFields, { controller, layout, testIdPrefix });
    },
  });
  return (await mountInPage(withController)).root;
}

/** "main" for a field in view, "advanced" for one under the advanced section, "absent" for none. */
function placeOf(root: HTMLElement, testId: string): 'main' | 'advanced' | 'absent' {
  const field = root.querySelector(`[data-testid=${testId}]`);
  if (!field) return 'absent';
  return field.closest('details') ? 'advanced' : 'main';
}

beforeEach(() => localStorage.clear());

afterEach(unmountAll);

describe('S3 connection fields', () => {
  it.each([
    { layout: 'panel', prefix: 's3', provider: 'aliyun', endpoint: 'advanced', region: 'advanced', docs: 'main' },
    { layout: 'panel', prefix: 's3', provider: 'cloudflare', endpoint: 'main', region: 'advanced', docs: 'main' },
    { layout: 'panel', prefix: 's3', provider: 'custom', endpoint: 'main', region: 'main', docs: 'main' },
    { layout: 'card', prefix: 'restore', provider: 'aliyun', endpoint: 'main', region: 'main', docs: 'absent' },
    { layout: 'card', prefix: 'restore', provider: 'cloudflare', endpoint: 'main', region: 'main', docs: 'absent' },
  ] as const)('$layout with $provider: endpoint $endpoint, region $region', async ({ layout, prefix, provider, endpoint, region, docs }) => {
    const root = await mountFields(layout, prefix, provider);
    expect(placeOf(root, `${prefix}-endpoint`)).toBe(endpoint);
    expect(placeOf(root, `${prefix}-region`)).toBe(region);
    expect(placeOf(root, `${prefix}-docs`)).toBe(docs);
    for (const name of ['provider', 'access-key', 'secret-key', 'bucket', 'discover']) {
      expect(placeOf(root, `${prefix}-${name}`), name).toBe('main');
    }
    expect(root.querySelectorAll(`[data-testid=${prefix}-endpoint]`)).toHaveLength(1);
    expect(root.querySelectorAll(`[data-testid=${prefix}-region]`)).toHaveLength(1);
  });

  it('offers the provider regions from the region field and keeps the secret masked', async () => {
    const root = await mountFields('card', 'restore', 'aws');
    const region = root.querySelector('[data-testid=restore-region]') as HTMLInputElement;
    const choices = [...root.querySelectorAll(`datalist#${region.getAttribute('list')} option`)].map((option) => option.getAttribute('value'));
    expect(choices).toContain('us-east-1');
    expect(choices).toContain('eu-central-1');
    expect(root.querySelector('[data-testid=restore-secret-key]')?.getAttribute('type')).toBe('password');
  });
});
