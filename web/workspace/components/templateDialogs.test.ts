// @vitest-environment happy-dom
// The template dialogs name their categories in the language chosen while they are open.
import { createPinia } from 'pinia';
import { afterEach, describe, expect, it } from 'vitest';
import { type Component, createApp, h, nextTick } from 'vue';
import { createAppI18n } from '../../shell/i18n';
import CustomTemplateDialog from './CustomTemplateDialog.vue';
import TemplatePicker from './TemplatePicker.vue';

let close: (() => void) | null = null;

afterEach(() => {
  close?.();
  close = null;
  document.body.innerHTML = '';
});

function mount(component: Component, props: Record<string, unknown>) {
  const i18n = createAppI18n();
  i18n.global.locale.value = 'en-US';
  const app = createApp({ render: () => h(component, props) });
  app.use(createPinia()).use(i18n);
  const root = document.createElement('div');
  document.body.append(root);
  app.mount(root);
  close = () => app.unmount();
  return i18n;
}

describe('template dialogs', () => {
  it.each([
    { name: 'custom template dialog', component: CustomTemplateDialog, props: { template: null } },
    { name: 'template picker', component: TemplatePicker, props: {} },
  ])('the $name follows a change of language', async ({ component, props }) => {
    const i18n = mount(component, props);
    await nextTick();
    expect(document.body.textContent).toContain('Credentials');
    i18n.global.locale.value = 'zh-CN';
    await nextTick();
    expect(document.body.textContent).toContain('身份凭证');
    expect(document.body.textContent).not.toContain('Credentials');
  });
});
