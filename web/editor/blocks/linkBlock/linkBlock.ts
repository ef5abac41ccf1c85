import { type Attribute, mergeAttributes, Node } from '@tiptap/core';
import { isSafeLinkHref } from '../../safeUrl';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    linkBlock: {
      /** Inserts an empty link card; refused inside tables. */
      insertLinkBlock: () => ReturnType;
    };
  }
}

const FIELDS = ['title', 'url', 'description'] as const;
type LinkCardField = (typeof FIELDS)[number];

function readCard(element: HTMLElement): Record<string, unknown> {
  try {
    const card: unknown = JSON.parse(element.getAttribute('data-link-block') ?? '');
    return card !== null && typeof card === 'object' ? (card as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function cardField(field: LinkCardField): Attribute {
  return {
    default: '',
    rendered: false,
    parseHTML: (element) => {
      const value = readCard(element)[field];
      if (typeof value !== 'string') return '';
      // A card from outside must not carry an address that would run script when opened.
      return field === 'url' && value !== '' && !isSafeLinkHref(value) ? '' : value;
    },
  };
}

/** A link card: three texts, carried together as JSON in `data-link-block`. */
export const LinkBlock = Node.create({
  name: 'linkBlock',
  group: 'block',
  atom: true,

  addAttributes() {
    return Object.fromEntries(FIELDS.map((field) => [field, cardField(field)]));
  },

  parseHTML() {
    return [{ tag: 'div[data-link-block]' }];
  },

  renderHTML({ node, HTMLAttributes }) {
    const card = Object.fromEntries(FIELDS.map((field) => [field, node.attrs[field] as string]));
    return ['div', mergeAttributes(HTMLAttributes, { 'data-link-block': JSON.stringify(card) })];
  },

  addCommands() {
    return { insertLinkBlock: () => (props) => insertBlock(props, { type: this.name }) };
  },
});
