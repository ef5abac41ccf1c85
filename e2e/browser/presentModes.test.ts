// The editor's display pieces in Chromium: the WeChat restyling, the copy on
// the real clipboard, the header buttons, device preview and presentation.
// They run on a test page served from the sources, beside the code they drive.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium } from './appServer';
import { serveSources } from './sourceServer';

type Json = Record<string, unknown>;
type Piece = 'preview' | 'presentation' | 'actions';

/** What web/editor/page/testing/presentHarness.ts puts on the page's window. */
interface Harness {
  state: { piece: Piece | null; title: string; content: Json | string; events: string[] };
  ui: { isEditorFullWidth: boolean; isDevicePreviewMode: boolean; isPresentationMode: boolean; previewDevice: string };
  formatForWechat(html: string): string;
  place(html: string): void;
  styleOf(selector: string, properties: string[]): Record<string, string>;
  rectOf(selector: string): { left: number; right: number; width: number };
  isTopmostAt(x: number, y: number, selector: string): boolean;
  readClipboard(): Promise<{ types: string[]; html: string | null; text: string | null }>;
  writeClipboardText(text: string): Promise<void>;
}

let sources: Awaited<ReturnType<typeof serveSources>>;
let pageUrl: string;
let browser: Browser;
let context: BrowserContext;
let pageErrors: string[];

beforeAll(async () => {
  sources = await serveSources('editor/page/testing/presentHarness.html');
  pageUrl = sources.pageUrl;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await sources?.stop();
});

beforeEach(async () => {
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  pageErrors = [];
});

afterEach(async () => {
  await context.close();
  expect(pageErrors).toEqual([]);
});

async function open(language: 'zh-CN' | 'en-US' = 'zh-CN'): Promise<Page> {
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text());
  });
  await page.goto(`${pageUrl}?lang=${language}`);
  await page.waitForFunction('Boolean(window.presentHarness)');
  return page;
}

function run<R, A>(page: Page, action: (harness: Harness, arg: A) => R | Promise<R>, arg: A): Promise<R> {
  return page.evaluate(
    ([source, value]) => {
      const harness = (globalThis as unknown as { presentHarness: Harness }).presentHarness;
      // The action is rebuilt from its source: functions cannot cross into the page as values.
      const rebuilt = new Function('harness', 'value', `return (${source})(harness, value);`);
      return (rebuilt as (harness: Harness, value: unknown) => R | Promise<R>)(harness, value);
    },
    [action.toString(), arg] as const,
  );
}

function show(page: Page, piece: Piece, title: string, content: Json | string): Promise<void> {
  return run(
    page,
    (harness, [p, t, c]) => {
      Object.assign(harness.state, { piece: p, title: t, content: c, events: [] });
    },
    [piece, title, content] as const,
  );
}

const text = (value: string, marks?: Json[]) => ({ type: 'text', text: value, ...(marks ? { marks } : {}) });
const paragraph = (...content: Json[]) => ({ type: 'paragraph', content });
const heading = (level: number, value: string) => ({ type: 'heading', attrs: { level }, content: [text(value)] });
const doc = (...content: Json[]) => ({ type: 'doc', content });

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// Shaped as the editor's schema writes it.
const EDITOR_HTML = [
  '<h1>One</h1><h2>Two</h2><h3>Three</h3><h4>Four</h4>',
  '<p>Text <code class="editor-inline-code">inline</code> <a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com">link</a></p>',
  '<pre><code class="language-js">let x = 1;</code></pre>',
  '<blockquote class="editor-blockquote"><p>Quote</p></blockquote>',
  '<ul><li><p>a</p></li></ul><ol><li><p>b</p></li></ol>',
  `<div><img src="${PIXEL}" width="10"></div>`,
  '<table style="min-width: 72px;"><colgroup><col style="min-width: 72px;"></colgroup><tbody>',
  '<tr><th colspan="1" rowspan="1"><p>Head</p></th></tr><tr><td colspan="1" rowspan="1"><p>Cell</p></td></tr>',
  '</tbody></table><hr>',
].join('');

const DARK = 'rgb(51, 51, 51)';
const GREEN = 'rgb(66, 185, 131)';
const CODE_BACKGROUND = 'rgb(246, 248, 250)';
const CODE_TEXT = 'rgb(214, 50, 0)';
const RULE = 'rgb(223, 226, 229)';

// Selector inside the formatted fixture → computed styles it must have.
const STYLE_CASES: [selector: string, styles: Record<string, string>][] = [
  ['h1', { 'font-size': '22px', 'font-weight': '700', color: DARK, 'margin-top': '20px', 'margin-bottom': '10px', 'line-height': '30.8px' }],
  ['h2', { 'font-size': '18px', 'font-weight': '700', 'border-left': `4px solid ${GREEN}`, 'padding-left': '10px' }],
  ['h3', { 'font-size': '16px', 'font-weight': '700' }],
  ['h4', { 'font-size': '14px', 'font-weight': '700' }],
  ['p', { 'font-size': '16px', 'line-height': '25.6px', 'text-align': 'justify' }],
  ['p > code', { 'background-color': CODE_BACKGROUND, color: CODE_TEXT }],
  ['pre', { 'background-color': CODE_BACKGROUND }],
  // Code in a block sits on the block's background, without a box of its own.
  ['pre > code', { color: CODE_TEXT, 'background-color': 'rgba(0, 0, 0, 0)' }],
  ['blockquote', { 'border-left': `4px solid ${RULE}`, 'background-color': 'rgb(248, 249, 250)', color: 'rgb(106, 115, 125)' }],
  ['ul', { 'padding-left': '20px' }],
  ['ol', { 'padding-left': '20px' }],
  ['a', { color: GREEN, 'border-bottom': `1px solid ${GREEN}`, 'text-decoration-line': 'none' }],
  ['img', { 'max-width': '100%', 'border-top-left-radius': '4px', display: 'block' }],
  ['table', { 'border-collapse': 'collapse' }],
  ['th', { 'border-top': `1px solid ${RULE}`, 'border-left': `1px solid ${RULE}`, 'background-color': CODE_BACKGROUND }],
  ['td', { 'border-bottom': `1px solid ${RULE}`, 'border-right': `1px solid ${RULE}`, 'background-color': 'rgba(0, 0, 0, 0)' }],
  ['hr', { height: '1px', 'background-color': 'rgb(225, 228, 232)', 'border-top-style': 'none' }],
  ['section', { 'font-size': '16px', color: DARK, 'line-height': '25.6px' }],
];

describe('WeChat restyling', () => {
  it("styles each element of the editor's HTML inline", async () => {
    const page = await open();
    const styles = await run(
      page,
      (harness, [html, cases]) => {
        harness.place(harness.formatForWechat(html));
        return cases.map(([selector, expected]) => [selector, harness.styleOf(`#sandbox ${selector}`, Object.keys(expected))]);
      },
      [EDITOR_HTML, STYLE_CASES] as const,
    );
    expect(Object.fromEntries(styles)).toEqual(Object.fromEntries(STYLE_CASES));
  });

  it('wraps everything in one section in a sans-serif font, monospace for code, and centres images', async () => {
    const page = await open();
    const result = await run(
      page,
      (harness, html) => {
        const formatted = harness.formatForWechat(html);
        harness.place(formatted);
        const fonts = (selector: string) => harness.styleOf(selector, ['font-family'])['font-family'];
        return {
          formatted,
          section: fonts('#sandbox > section'),
          inline: fonts('#sandbox p > code'),
          block: fonts('#sandbox pre'),
          image: harness.rectOf('#sandbox img'),
          frame: harness.rectOf('#sandbox > section'),
        };
      },
      EDITOR_HTML,
    );
    expect(result.formatted).toMatch(/^<section style="[^"]+">[\s\S]*<\/section>$/);
    expect(result.formatted.match(/<section/g)).toHaveLength(1);
    expect(result.section).toMatch(/sans-serif$/);
    expect(result.inline).toMatch(/monospace$/);
    expect(result.block).toMatch(/monospace$/);
    expect(result.image.width).toBe(10);
    expect(result.image.left - result.frame.left).toBeCloseTo(result.frame.right - result.image.right, 0);
  });

  it('keeps styles already on an element after its own, so they win', async () => {
    const page = await open();
    const html =
      '<p style="text-align: center">centred</p><h2 style="color: rgb(255, 0, 0)">red</h2>' +
      `<div><img src="${PIXEL}" style="transform: rotate(90deg)"></div>`;
    const result = await run(
      page,
      (harness, input) => {
        const formatted = harness.formatForWechat(input);
        harness.place(formatted);
        return {
          formatted,
          p: harness.styleOf('#sandbox p', ['text-align', 'font-size']),
          h2: harness.styleOf('#sandbox h2', ['color', 'border-left-width']),
          img: harness.styleOf('#sandbox img', ['transform', 'max-width']),
        };
      },
      html,
    );
    expect(result.formatted).toMatch(/<p style="font-size: 16px;[^"]*text-align: justify;[^"]* text-align: center">/);
    expect(result.p).toEqual({ 'text-align': 'center', 'font-size': '16px' });
    expect(result.h2).toEqual({ color: 'rgb(255, 0, 0)', 'border-left-width': '4px' });
    expect(result.img.transform).not.toBe('none');
    expect(result.img['max-width']).toBe('100%');
  });

  it('lets no script, event handler or script address through', async () => {
    const page = await open();
    const hostile = [
      '<p ONCLICK="window.ran = 1">kept<img src="x" onerror="window.ran = 2"></p>',
      '<script>window.ran = 3</script><style>p { display: none }</style>',
      '<a href="javascript:window.ran = 4" onmouseover="window.ran = 5">link</a>',
      '<img src="javascript:window.ran = 6"><iframe srcdoc="<script>parent.ran = 7</script>"></iframe>',
      '<svg><a xlink:href="javascript:window.ran = 8"><text>svg</text></a></svg>',
    ].join('');
    const formatted = await run(page, (harness, html) => harness.formatForWechat(html), hostile);
    expect(formatted).not.toMatch(/\son\w+=/i);
    expect(formatted).not.toMatch(/<script|<style|<iframe|srcdoc|javascript:/i);
    expect(formatted).toContain('kept');
    expect(formatted).toContain('>link</a>');
  });
});

describe('copy for WeChat on the clipboard', () => {
  const content = doc(heading(1, 'Weekly'), paragraph(text('Plain '), text('bold', [{ type: 'bold' }])));

  async function grantClipboard(page: Page, permissions: string[]): Promise<void> {
    await context.clearPermissions();
    await context.grantPermissions(permissions, { origin: new URL(page.url()).origin });
  }

  it.each([
    ['zh-CN', 'JSON', content, '已复制！可直接粘贴到微信公众号或知乎编辑器中。'],
    ['en-US', 'a stored content string', JSON.stringify(content), 'Copied! Paste it straight into the WeChat Official Accounts or Zhihu editor.'],
  ] as const)('in %s from %s: restyled HTML and the plain text in one item, and says so', async (language, _form, given, message) => {
    const page = await open(language);
    await grantClipboard(page, ['clipboard-read', 'clipboard-write']);
    await show(page, 'actions', 'Weekly', given);
    await page.getByTestId('copy-wechat').click();

    await expect(page.getByTestId('notification-message').textContent()).resolves.toBe(message);
    const clipboard = await run(page, (harness) => harness.readClipboard(), null);
    expect(clipboard.types.sort()).toEqual(['text/html', 'text/plain']);
    expect(clipboard.text).toBe('Weekly\n\nPlain bold');
    expect(clipboard.html).toMatch(/<section style="font-family: [^"]*sans-serif; font-size: 16px; color: #333; line-height: 1\.6;">/);
    expect(clipboard.html).toMatch(/<h1[^>]* style="font-size: 22px;[^"]*">Weekly<\/h1>/);
    expect(clipboard.html).toMatch(/<p style="font-size: 16px;[^"]*">Plain <strong>bold<\/strong><\/p>/);
  });

  it('says the copy failed and leaves the clipboard as it was when writing is refused', async () => {
    const page = await open();
    await grantClipboard(page, ['clipboard-read', 'clipboard-write']);
    await run(page, (harness) => harness.writeClipboardText('before'), null);
    await grantClipboard(page, ['clipboard-read']);
    // The copy command on a selection, the page's other way, refuses too.
    await page.evaluate('document.execCommand = () => false');
    await show(page, 'actions', 'Weekly', content);
    await page.getByTestId('copy-wechat').click();

    await expect(page.getByTestId('notification-message').textContent()).resolves.toBe('复制失败，请重试。');
    await expect(run(page, (harness) => harness.readClipboard(), null)).resolves.toEqual({
      types: ['text/plain'],
      html: null,
      text: 'before',
    });
    await expect(page.getByTestId('copy-wechat').isEnabled()).resolves.toBe(true);
  });
});

describe('header buttons', () => {
  it('switches full width with its label and keeps it, and turns preview and presentation on in the UI store', async () => {
    const page = await open();
    await show(page, 'actions', 'Doc', doc(paragraph(text('x'))));
    const fullWidth = page.getByTestId('full-width-toggle');
    const flags = () => run(page, ({ ui }) => [ui.isEditorFullWidth, ui.isDevicePreviewMode, ui.isPresentationMode], null);

    await expect(fullWidth.getAttribute('title')).resolves.toBe('开启全宽模式');
    await fullWidth.click();
    await expect(fullWidth.getAttribute('title')).resolves.toBe('退出全宽模式');
    await expect(fullWidth.getAttribute('aria-label')).resolves.toBe('退出全宽模式');
    await expect(fullWidth.getAttribute('aria-pressed')).resolves.toBe('true');
    await expect(page.evaluate('localStorage.getItem("zarel_editor_full_width")')).resolves.toBe('true');
    await expect(flags()).resolves.toEqual([true, false, false]);

    await page.getByTestId('device-preview-toggle').click();
    await page.getByTestId('presentation-open').click();
    await expect(flags()).resolves.toEqual([true, true, true]);

    await fullWidth.click();
    await page.getByTestId('device-preview-toggle').click();
    await page.getByTestId('presentation-open').click();
    await expect(fullWidth.getAttribute('title')).resolves.toBe('开启全宽模式');
    await expect(flags()).resolves.toEqual([false, false, true]);
  });
});

describe('device preview', () => {
  const content = doc(heading(2, 'Section'), paragraph(text('Body text')));

  it('shows the document read-only under its title and resizes to the chosen device', async () => {
    const page = await open();
    await show(page, 'preview', 'My title', JSON.stringify(content));
    const frameWidth = () => run(page, (harness) => harness.rectOf('[data-testid="preview-frame"]').width, null);
    const stageWidth = await run(page, (harness) => harness.rectOf('.preview-stage').width, null);

    await expect(page.getByTestId('preview-title').textContent()).resolves.toBe('My title');
    const reader = page.getByTestId('document-reader').locator('.ProseMirror');
    await expect(reader.innerText()).resolves.toBe('Section\n\nBody text');
    await expect(reader.getAttribute('contenteditable')).resolves.toBe('false');
    await reader.click();
    await page.keyboard.type('typed');
    await expect(reader.innerText()).resolves.toBe('Section\n\nBody text');

    await expect(frameWidth()).resolves.toBe(stageWidth);
    for (const [device, width] of [['tablet', 768], ['mobile', 375], ['desktop', stageWidth]] as const) {
      await page.getByTestId(`preview-device-${device}`).click();
      await expect(frameWidth()).resolves.toBe(width);
      await expect(page.getByTestId(`preview-device-${device}`).getAttribute('aria-pressed')).resolves.toBe('true');
      await expect(run(page, ({ ui }) => ui.previewDevice, null)).resolves.toBe(device);
    }

    await page.getByTestId('preview-close').click();
    await expect(run(page, ({ state }) => state.events, null)).resolves.toEqual(['close']);
  });

  it('renders legacy HTML through the schema: its script and handlers never reach the page', async () => {
    const page = await open();
    await show(page, 'preview', 'Legacy', '<p>legacy</p><img src="x" onerror="window.ran = 1"><script>window.ran = 2</script>');
    await expect(page.getByTestId('document-reader').innerText()).resolves.toBe('legacy');
    await expect(page.locator('[onerror], [data-testid="document-reader"] script').count()).resolves.toBe(0);
    await expect(page.evaluate('window.ran')).resolves.toBeUndefined();
  });
});

describe('presentation', () => {
  it('covers the whole window above the shell and exits with its button and with Escape', async () => {
    const page = await open();
    await show(page, 'presentation', 'Talk', doc(paragraph(text('Slide text'))));

    await expect(page.getByTestId('presentation-title').textContent()).resolves.toBe('Talk');
    await expect(page.getByTestId('presentation').getByTestId('document-reader').innerText()).resolves.toBe('Slide text');
    for (const [x, y] of [[2, 2], [640, 20], [1278, 798], [2, 798], [640, 400]]) {
      await expect(run(page, (harness, [px, py]) => harness.isTopmostAt(px!, py!, '[data-testid="presentation"]'), [x, y])).resolves.toBe(true);
    }

    await page.getByTestId('presentation-exit').click();
    await page.keyboard.press('Escape');
    await expect(run(page, ({ state }) => state.events, null)).resolves.toEqual(['exit', 'exit']);
  });
});

describe('texts in both languages', () => {
  it.each([
    ['zh-CN', ['开启全宽模式', '复制为公众号/知乎格式', '设备预览', '演示模式'], ['桌面端', '平板', '手机'], '退出演示'],
    ['en-US', ['Enter full-width mode', 'Copy for WeChat/Zhihu', 'Device Preview', 'Presentation Mode'], ['Desktop', 'Tablet', 'Mobile'], 'Exit Presentation'],
  ] as const)('%s', async (language, buttons, devices, exit) => {
    const page = await open(language);
    const content = doc(paragraph(text('x')));
    await show(page, 'actions', 'Doc', content);
    // The header buttons are icons: their names are their tooltips and accessible labels.
    const names = (attribute: string) =>
      page.locator('.present-actions button').evaluateAll((all, name) => all.map((button) => button.getAttribute(name)), attribute);
    await expect(names('title')).resolves.toEqual(buttons);
    await expect(names('aria-label')).resolves.toEqual(buttons);
    await show(page, 'preview', 'Doc', content);
    await expect(page.locator('[data-testid^="preview-device-"]').allInnerTexts()).resolves.toEqual(devices);
    await show(page, 'presentation', 'Doc', content);
    await expect(page.getByTestId('presentation-exit').innerText()).resolves.toBe(exit);
  });
});
