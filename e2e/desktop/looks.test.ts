// Every page of the app in both languages and both themes, as the real window
// shows it: each state is saved as a screenshot in e2e/artifacts for a person
// to look at, and checked for what makes a page look unfinished (a control in
// the browser's own font or button style, an icon button without a name).
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp, sidewaysScrolling } from './desktopApp';
import { useDesktopSession } from './desktopSession';

const PASSWORD = 'looks e2e password';
const LANGUAGES = ['zh-CN', 'en-US'] as const;
const THEMES = ['light', 'dark'] as const;

const present = (selector: string) => `!!document.querySelector(${JSON.stringify(selector)})`;
const testId = (id: string) => `[data-testid="${id}"]`;

/** Visible controls that still wear the browser's defaults, or icon buttons nobody can name. */
const unstyledControls = `(() => {
  const rootFont = getComputedStyle(document.documentElement).fontFamily;
  const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const describe = (element) => element.dataset.testid || element.getAttribute('aria-label') || element.textContent.trim().slice(0, 30) || element.outerHTML.slice(0, 60);
  const found = [];
  for (const control of document.querySelectorAll('button, select, input:not([type=checkbox]):not([type=radio]), textarea')) {
    if (!visible(control)) continue;
    const style = getComputedStyle(control);
    if (style.fontFamily !== rootFont) found.push('font ' + style.fontFamily + ': ' + describe(control));
    if (control.tagName === 'BUTTON' && /outset|inset/.test(style.borderTopStyle)) found.push('browser button: ' + describe(control));
    if (control.tagName === 'BUTTON' && !control.textContent.trim() && !(control.getAttribute('aria-label') && control.title)) {
      found.push('icon button without tooltip and label: ' + describe(control));
    }
  }
  return found;
})()`;

/** The document as the page has it: language, theme, the colours the body is painted in. */
const pageState = `({
  language: document.documentElement.lang,
  theme: document.documentElement.dataset.theme,
  background: getComputedStyle(document.body).backgroundColor,
  text: getComputedStyle(document.body).color,
})`;

/** Relative luminance of an "rgb(r, g, b)" colour. */
function luminance(rgb: string): number {
  const [r = 0, g = 0, b = 0] = (rgb.match(/\d+(\.\d+)?/g) ?? []).map(Number).map((channel) => {
    const c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

describe('the looks of every page', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Looks Vault');
  const { workspace, launch } = session;

  async function setLook(language: (typeof LANGUAGES)[number], theme: (typeof THEMES)[number]) {
    await app!.chooseOption('language-select', language);
    await app!.chooseOption('theme-select', theme);
    await app!.waitUntil(`${language} ${theme}`, `document.documentElement.lang === '${language}' && document.documentElement.dataset.theme === '${theme}'`);
  }

  /** Checks the page in every language and theme, and keeps a screenshot of each. */
  async function everyLook(page: string, ready: string) {
    for (const language of LANGUAGES) {
      for (const theme of THEMES) {
        await setLook(language, theme);
        await app!.waitUntil(`${page} to show`, ready);
        // Two frames: the new colours and texts are painted.
        await app!.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
        const name = `looks-${page}-${language === 'zh-CN' ? 'zh' : 'en'}-${theme}.png`;
        await app!.pageScreenshot(join(artifactsDir, name));
        expect(await app!.evaluate<string[]>(unstyledControls), `${page} in ${language}, ${theme}`).toEqual([]);
        expect(await app!.evaluate<string[]>(sidewaysScrolling), `${page} scrolls sideways in ${language}, ${theme}`).toEqual([]);
        const state = await app!.evaluate<{ language: string; theme: string; background: string; text: string }>(pageState);
        expect(state.language).toBe(language);
        // Light text on a dark page, dark text on a light one.
        const [paper, ink] = [luminance(state.background), luminance(state.text)];
        expect(theme === 'dark' ? ink > paper : ink < paper, `${page} contrast in ${theme}`).toBe(true);
      }
    }
  }

  // Seventeen states in four looks each: far longer than one end-to-end step.
  it('shows every page in Chinese and English, light and dark, in the app\'s own controls', { timeout: 900_000 }, async () => {
    app = await launch();
    await everyLook('welcome', present(testId('welcome-create')));
    await app.click('welcome-open');
    await everyLook('welcome-open-dialog', present('.modal'));
    await app.evaluate(`[...document.querySelectorAll('.modal .button')][0].click()`);

    await app.click('welcome-create');
    await everyLook('create-folder', present(testId('create-choose-dir')));
    await app.click('create-choose-dir');
    await app.waitUntil('the chosen folder', `document.querySelector('${testId('create-dir')}')?.textContent.trim() === ${JSON.stringify(workspace.vaultDir)}`);
    await app.click('create-next');
    await app.type('create-password', PASSWORD);
    await app.type('create-confirm', PASSWORD);
    await everyLook('create-password', present(testId('create-generate')));
    await app.click('create-generate');
    await app.waitUntil('the recovery key', present(testId('recovery-key')), 120_000);
    await everyLook('create-recovery-key', present(testId('recovery-key')));
    await app.click('create-saved');
    await app.click('create-enter');
    await everyLook('console-dashboard', present(testId('dashboard-title')));

    // The editor with its list and header, on a document that holds a custom block and the usual blocks.
    await app.click('nav-notes');
    await app.waitUntil('the welcome document', `document.querySelector('${testId('document-title')}')?.value.includes('Zarel')`);
    await app.evaluate(`(async () => {
      const files = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('files');
      const note = await files.createFile('Deploy notes', 'root_notes');
      const text = (value, marks) => (marks ? { type: 'text', text: value, marks } : { type: 'text', text: value });
      await files.updateFileContent(note.id, JSON.stringify({ type: 'doc', content: [
        { type: 'heading', attrs: { level: 2 }, content: [text('Servers')] },
        { type: 'paragraph', content: [text('Run '), text('make deploy', [{ type: 'code' }]), text(' after the '), text('review', [{ type: 'bold' }]), text('.')] },
        { type: 'paragraph', content: [text('Root password: '), { type: 'secretBlock' }] },
        { type: 'serviceBlock', attrs: { id: 's1', data: { meta: { name: 'Staging database', category: 'database' }, fields: [{ id: 'f1', kind: 'text', label: 'Host', value: 'db.staging' }], secrets: [] } } },
        { type: 'credentialBlock', attrs: { id: 'c1', data: { meta: { title: 'Deploy keys', icon: '🔑' }, fields: [], secrets: [] } } },
        { type: 'aiProviderBlock', attrs: { id: 'a1', data: { meta: { name: 'OpenAI', icon: '🟢' }, config: { baseUrl: 'https://api.openai.com/v1', models: [{ id: 'm1', name: 'gpt-4o', enabled: true }] }, secrets: {} } } },
        { type: 'linkBlock', attrs: { title: 'Runbook', url: 'https://example.com/runbook', description: 'What to do when it breaks' } },
        { type: 'mathBlock', attrs: { latex: '\\\\frac{a}{b} = \\\\sqrt{c}' } },
        { type: 'paper', attrs: { lines: [{ d: 'M 20 20 L 120 80 L 220 40', color: '#d64545', size: 4 }] } },
        { type: 'callout', attrs: { color: 'yellow' }, content: [{ type: 'paragraph', content: [text('Rotate the keys every quarter.')] }] },
        { type: 'codeBlock', attrs: { language: 'bash' }, content: [text('ssh deploy@staging\\nsystemctl restart app')] },
        { type: 'table', content: [
          { type: 'tableRow', content: [{ type: 'tableHeader', content: [{ type: 'paragraph', content: [text('Host')] }] }, { type: 'tableHeader', content: [{ type: 'paragraph', content: [text('Role')] }] }] },
          { type: 'tableRow', content: [{ type: 'tableCell', content: [{ type: 'paragraph', content: [text('db-1')] }] }, { type: 'tableCell', content: [{ type: 'paragraph', content: [text('primary')] }] }] },
        ] },
      ] }));
      await files.toggleFavorite(note.id);
      return true; })()`);
    const row = `document.querySelector('[data-testid=tree-row][data-name="Deploy notes"]')`;
    await app.waitUntil('the new row', `!!${row}`);
    await app.evaluate(`${row}.click()`);
    await app.waitUntil('the note in the editor', present(testId('service-card')));
    await app.waitUntil('the formula typeset', present('.math-block .katex'));
    await everyLook('editor', present(testId('document-editor')));
    // The blocks below the cards: link card, formula, drawing, callout, code block and table.
    await app.evaluate(`(() => {
      const card = document.querySelector('[data-testid=document-editor] [data-testid=link-card]');
      const toolbar = document.querySelector('[data-testid=document-editor] .editor-toolbar');
      card.scrollIntoView({ block: 'start' });
      // Clear of the toolbar that stays at the top of the pane.
      card.closest('.editor-pane').scrollTop -= (toolbar?.getBoundingClientRect().height ?? 0) + 16;
      return true; })()`);
    await everyLook('editor-blocks', present('[data-testid=document-editor] .code-block-wrapper'));
    // The blocks' texts follow the language the editor was not built in.
    await setLook('zh-CN', 'light');
    await app.waitUntil('the label in Chinese', `document.querySelector('[data-testid=service-card-reveal]')?.title === '显示敏感信息'`);
    await app.waitUntil("the empty chip's hint in Chinese", `document.querySelector('[data-testid=secret-chip-editor] .is-editor-empty')?.dataset.placeholder === '输入要隐藏的内容...'`);

    await app.click('view-options-toggle');
    await everyLook('editor-view-options', `getComputedStyle(document.querySelector('.view-options .menu')).display !== 'none'`);
    await app.click('view-options-toggle');
    await app.evaluate(`${row}.querySelector('[data-testid=tree-more]').click()`);
    await everyLook('editor-row-menu', present(testId('row-menu')));
    await app.click('row-menu-move');
    await everyLook('editor-folder-chooser', present(testId('folder-chooser')));
    await app.click('folder-chooser-cancel');
    await app.evaluate(`${row}.querySelector('[data-testid=tree-more]').click()`);
    await app.click('row-menu-delete');
    await everyLook('editor-confirm', present(testId('confirm-dialog')));
    await app.click('confirm-cancel');
    await app.click('device-preview-toggle');
    await everyLook('editor-preview', present(testId('document-preview')));
    await app.click('preview-close');
    await app.evaluate(`${row}.querySelector('[data-testid=tree-more]').click()`);
    await app.click('row-menu-delete');
    await app.click('confirm-ok');
    // The first document of the notes opens in place of the deleted one (an empty sample), and stays open beside the trash.
    const emptyDocument = `document.querySelector('[data-testid=document-editor] .is-editor-empty')?.dataset.placeholder`;
    await app.waitUntil('the empty document in place of the deleted one', `!${row} && ${emptyDocument} === 'Type here...'`);
    await app.click('nav-trash');
    await everyLook('editor-trash', `!!${row}`);
    // Its placeholder follows the language chosen since.
    await setLook('zh-CN', 'light');
    await app.waitUntil('the placeholder in Chinese', `${emptyDocument} === '输入内容...'`);

    await app.click('open-settings');
    await everyLook('settings', present(testId('settings-dialog')));
    await app.click('settings-section-security');
    await everyLook('settings-security', present(testId('lock-now')));
    await app.click('dialog-close');

    await app.click('sidebar-lock');
    await everyLook('unlock', present(testId('unlock-submit')));
  });
});
