// Tables hold paragraphs only. Whatever would put a heading, list, quote,
// code block, image, custom block or another table into a cell — typing,
// pasting, dropping — is refused as a whole, so a table is never split
// around the inserted block.
import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode, Slice } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ReplaceAroundStep, ReplaceStep } from '@tiptap/pm/transform';

/** Transactions that rebuild a table on purpose (moving, sorting) carry this meta flag. */
export const ALLOW_STRUCTURAL_CHANGE = 'tableV3AllowStructuralChange';

const TABLE_PARTS = new Set(['table', 'tableRow', 'tableCell', 'tableHeader']);
const ALLOWED_IN_TABLE = new Set(['paragraph', 'tableRow', 'tableCell', 'tableHeader']);

function insideTable(doc: ProseMirrorNode, pos: number): boolean {
  const $pos = doc.resolve(pos);
  for (let depth = $pos.depth; depth > 0; depth--) if (TABLE_PARTS.has($pos.node(depth).type.name)) return true;
  return false;
}

function carriesStructuralBlock(slice: Slice): boolean {
  let found = false;
  slice.content.descendants((node) => {
    if (node.isBlock && !ALLOWED_IN_TABLE.has(node.type.name)) found = true;
    return !found;
  });
  return found;
}

/**
 * Whether a step of the transaction puts a structural block inside a table.
 * Each step is checked where it lands, in the document as it was before that
 * step: a drop from outside lands in a cell as much as a paste does, while an
 * undo that brings back a heading elsewhere, with the cursor in a table, does not.
 */
export function insertsStructuralBlockIntoTable(tr: Transaction): boolean {
  return tr.steps.some((step, i) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return false;
    return carriesStructuralBlock(step.slice) && insideTable(tr.docs[i]!, step.from);
  });
}

export const TableContentGuard = Extension.create({
  name: 'tableContentGuard',

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('tableContentGuardV3'),
        filterTransaction: (tr) => !tr.docChanged || tr.getMeta(ALLOW_STRUCTURAL_CHANGE) === true || !insertsStructuralBlockIntoTable(tr),
      }),
    ];
  },
});
