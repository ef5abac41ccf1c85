// What the editor shows for a custom block whose own view this version does
// not have yet: a visible, labelled, read-only box. The node keeps every
// attribute untouched; only plain, non-secret details are shown.
import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';
import { createIconElement, type IconName } from '../../shell/icons';
import { editorText } from '../editorMessages';

interface Placeholder {
  icon: IconName;
  /** Plain texts the block carries in the clear; never sealed values. */
  details(node: ProseMirrorNode): string[];
}

export const PLACEHOLDERS = {
  imageUpload: { icon: 'image', details: () => [] },
} as const satisfies Record<string, Placeholder>;

export type PlaceholderBlock = keyof typeof PLACEHOLDERS;

function span(className: string, text: string): HTMLSpanElement {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function render(dom: HTMLElement, name: PlaceholderBlock, node: ProseMirrorNode): void {
  const placeholder: Placeholder = PLACEHOLDERS[name];
  const icon = document.createElement('span');
  icon.className = 'block-placeholder-icon';
  icon.append(createIconElement(placeholder.icon));
  const parts: Node[] = [icon, span('block-placeholder-label', editorText(`editor.blocks.${name}`))];
  for (const detail of placeholder.details(node)) if (detail) parts.push(span('block-placeholder-detail', detail));
  dom.replaceChildren(...parts);
}

// How each view in the page draws itself again, by its element: a change of
// language relabels the views in sight without rebuilding the editor.
const redraws = new WeakMap<Element, () => void>();

/** A read-only labelled view; inline blocks (the secret chip) get a chip, the others a box. */
function placeholderView(name: PlaceholderBlock, node: ProseMirrorNode): NodeView {
  const dom = document.createElement(node.isInline ? 'span' : 'div');
  dom.className = `block-placeholder${node.isInline ? ' inline' : ''}`;
  dom.contentEditable = 'false';
  dom.dataset.blockType = name;
  let shown = node;
  const draw = () => {
    dom.title = editorText('editor.blocks.readOnly');
    render(dom, name, shown);
  };
  draw();
  redraws.set(dom, draw);
  return {
    dom,
    update(updated) {
      if (updated.type !== node.type) return false;
      shown = updated;
      draw();
      return true;
    },
    // Nothing inside is editable: the editor never reads changes back from it.
    ignoreMutation: () => true,
  };
}

/** Draws the custom block views under `root` again, in the language chosen now. */
export function relabelBlockPlaceholders(root: ParentNode): void {
  for (const element of root.querySelectorAll('.block-placeholder')) redraws.get(element)?.();
}

/**
 * The views of every custom block, as one plugin: per-extension node views would make the
 * editor work out every extension's attributes once per view type, on every editor created.
 */
export const BlockPlaceholders = Extension.create({
  name: 'blockPlaceholders',

  addProseMirrorPlugins() {
    const names = Object.keys(PLACEHOLDERS) as PlaceholderBlock[];
    return [
      new Plugin({
        key: new PluginKey('blockPlaceholders'),
        props: { nodeViews: Object.fromEntries(names.map((name) => [name, (node: ProseMirrorNode) => placeholderView(name, node)])) },
      }),
    ];
  },
});
