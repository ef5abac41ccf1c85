// @vitest-environment happy-dom
// The template dialogs name their categories in the language chosen while they are open.
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { mountInPage, unmountAll } from '../../shell/testing/pageMount';
import CustomTemplateDialog from './CustomTemplateDialog.vue';
import TemplatePicker from './TemplatePicker.vue';

afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
});

describe('template dialogs', () => {
  it.each([
    { name: 'custom template dialog', component: CustomTemplateDialog, props: { template: null } },
    { name: 'template picker', component: TemplatePicker, props: {} },
  ])('the $name follows a change of language', async ({ component, props }) => {
    const { i18n } = await mountInPage(component, props);
    i18n.global.locale.value = 'en-US';
    await nextTick();
    expect(document.body.textContent).toContain('Credentials');
    i18n.global.locale.value = 'zh-CN';
    await nextTick();
    expect(document.body.textContent).toContain('身份凭证');
    expect(document.body.textContent).not.toContain('Credentials');
  });
});
