// Restyles the editor's HTML for the WeChat Official Accounts and Zhihu editors:
// they keep inline styles and drop style sheets and classes, so every element
// carries its look in its own style attribute.
import { isSafeImageSrc, isSafeLinkHref } from '../safeUrl';

const MONOSPACE = "Menlo, Monaco, Consolas, 'Courier New', monospace";
const HEADING = 'font-weight: bold; color: #333; margin: 20px 0 10px; line-height: 1.4;';

/** Selector → inline style; an element gets the style of every selector it matches, in this order. */
const WECHAT_STYLES: readonly (readonly [selector: string, style: string])[] = [
  ['h1', `font-size: 22px; ${HEADING}`],
  ['h2', `font-size: 18px; ${HEADING} border-left: 4px solid #42b983; padding-left: 10px;`],
  ['h3', `font-size: 16px; ${HEADING}`],
  ['h4', `font-size: 14px; ${HEADING}`],
  ['p', 'font-size: 16px; line-height: 1.6; text-align: justify; margin: 10px 0;'],
  [
    'pre',
    `background-color: #f6f8fa; font-family: ${MONOSPACE}; font-size: 14px; line-height: 1.45; padding: 16px; border-radius: 6px; overflow-x: auto; margin: 16px 0;`,
  ],
  ['code', `font-family: ${MONOSPACE}; color: #d63200;`],
  [':not(pre) > code', 'background-color: #f6f8fa; font-size: 14px; padding: 2px 4px; border-radius: 3px;'],
  [
    'blockquote',
    'border-left: 4px solid #dfe2e5; background-color: #f8f9fa; color: #6a737d; padding: 10px 15px; margin: 20px 0;',
  ],
  ['ul', 'padding-left: 20px; margin: 10px 0;'],
  ['ol', 'padding-left: 20px; margin: 10px 0;'],
  ['a', 'color: #42b983; text-decoration: none; border-bottom: 1px solid #42b983;'],
  ['img', 'max-width: 100%; height: auto; display: block; margin: 20px auto; border-radius: 4px;'],
  ['table', 'border-collapse: collapse; width: 100%; margin: 20px 0;'],
  ['th', 'border: 1px solid #dfe2e5; padding: 8px 12px; background-color: #f6f8fa; font-weight: bold;'],
  ['td', 'border: 1px solid #dfe2e5; padding: 8px 12px;'],
  ['hr', 'border: none; height: 1px; background-color: #e1e4e8; margin: 20px 0;'],
];

const WECHAT_SECTION_STYLE =
  "font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', 'Helvetica Neue', Arial, sans-serif; font-size: 16px; color: #333; line-height: 1.6;";

// Elements that could run script, load a page or restyle the paste target; none comes from the schema.
const DROPPED_ELEMENTS = 'script, style, link, meta, base, iframe, frame, frameset, object, embed, form, noscript, template';
// Blocks whose data is sealed secrets or plain service settings, and blocks that show nothing outside the editor.
const DROPPED_BLOCKS = [
  'secret-block',
  'div[data-credential-block]',
  'div[data-type="service-block"]',
  'div[data-type="ai-provider-block"]',
  'math-block',
  'div[data-type="paper"]',
  'div[data-type="image-upload"]',
].join(', ');
const URL_ATTRIBUTES = new Set(['href', 'src', 'action', 'formaction', 'xlink:href', 'srcset', 'poster', 'background']);

/** A link card as a plain link paragraph; a card without a safe address leaves only its title. */
function linkCardAsParagraph(card: Element): HTMLParagraphElement {
  let fields: { title?: unknown; url?: unknown } = {};
  try {
    fields = JSON.parse(card.getAttribute('data-link-block') ?? '{}') as typeof fields;
  } catch {
    // A damaged card is copied as an empty paragraph.
  }
  const title = typeof fields.title === 'string' ? fields.title : '';
  const url = typeof fields.url === 'string' ? fields.url : '';
  const paragraph = card.ownerDocument.createElement('p');
  if (isSafeLinkHref(url)) {
    const anchor = card.ownerDocument.createElement('a');
    anchor.href = url;
    anchor.textContent = title || url;
    paragraph.append(anchor);
  } else paragraph.textContent = title;
  return paragraph;
}

/**
 * Leaves only what a reader should see: no block data (sealed values, service settings), no
 * data attributes, no event handlers, no unsafe addresses.
 */
function scrub(root: HTMLElement): void {
  for (const element of root.querySelectorAll(`${DROPPED_ELEMENTS}, ${DROPPED_BLOCKS}`)) element.remove();
  for (const card of root.querySelectorAll('div[data-link-block]')) card.replaceWith(linkCardAsParagraph(card));
  for (const element of root.querySelectorAll('*')) {
    for (const { name, value } of [...element.attributes]) {
      const lower = name.toLowerCase();
      if (lower.startsWith('on') || lower.startsWith('data-') || lower === 'srcdoc') element.removeAttribute(name);
      else if (URL_ATTRIBUTES.has(lower)) {
        const keep =
          (lower === 'href' && element.localName === 'a' && isSafeLinkHref(value)) ||
          (lower === 'src' && element.localName === 'img' && isSafeImageSrc(value, { allowDataImages: true }));
        if (!keep) element.removeAttribute(name);
      }
    }
  }
}

/** The editor's HTML wrapped in one styled section; styles already on an element come after ours and win. */
export function formatForWechat(html: string): string {
  // A parsed document has no browsing context: nothing in it runs or loads.
  const doc = new DOMParser().parseFromString(html, 'text/html');
  scrub(doc.body);

  const added = new Map<Element, string[]>();
  for (const [selector, style] of WECHAT_STYLES) {
    for (const element of doc.body.querySelectorAll(selector)) {
      const styles = added.get(element) ?? [];
      styles.push(style);
      added.set(element, styles);
    }
  }
  for (const [element, styles] of added) {
    const existing = element.getAttribute('style')?.trim();
    element.setAttribute('style', [...styles, existing].filter(Boolean).join(' '));
  }

  const section = doc.createElement('section');
  section.setAttribute('style', WECHAT_SECTION_STYLE);
  section.append(...doc.body.childNodes);
  return section.outerHTML;
}
