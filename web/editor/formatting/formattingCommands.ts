// Commands for the block formatting attributes of the schema: indentation,
// node alignment, node background and line height. Each acts on the
// "targets" of the selection and reports false when it changed nothing.
import { Extension, type CommandProps } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { AllSelection, NodeSelection, TextSelection, type Selection } from '@tiptap/pm/state';
import { INDENT_MAX, INDENT_STEP, TEXT_ALIGNMENTS, VERTICAL_ALIGNMENTS } from '../nodes/formatAttributes';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    blockFormatting: {
      indent: () => ReturnType;
      outdent: () => ReturnType;
      unsetIndent: () => ReturnType;
      setNodeTextAlign: (value: string) => ReturnType;
      unsetNodeTextAlign: () => ReturnType;
      toggleNodeTextAlign: (value: string) => ReturnType;
      setNodeVAlign: (value: string) => ReturnType;
      unsetNodeVAlign: () => ReturnType;
      toggleNodeVAlign: (value: string) => ReturnType;
      setNodeAlignment: (textAlign: string | null, verticalAlign: string | null) => ReturnType;
      unsetNodeAlignment: () => ReturnType;
      setNodeBackgroundColor: (color: string) => ReturnType;
      unsetNodeBackgroundColor: () => ReturnType;
      toggleNodeBackgroundColor: (color: string) => ReturnType;
      setLineHeight: (value: string) => ReturnType;
      unsetLineHeight: () => ReturnType;
    };
  }
}

export const INDENT_TYPES = ['paragraph', 'heading', 'blockquote'];
export const ALIGNMENT_TYPES = ['paragraph', 'heading', 'blockquote', 'tableCell', 'tableHeader'];
export const BACKGROUND_TYPES = ['paragraph', 'heading', 'blockquote', 'taskList', 'bulletList', 'orderedList', 'tableCell', 'tableHeader'];
export const LINE_HEIGHT_TYPES = ['paragraph', 'heading', 'listItem', 'taskItem'];

interface Target {
  pos: number;
  node: ProseMirrorNode;
}

/**
 * The nodes of the given types that the selection covers: with a whole node
 * selected, that node and those inside it; otherwise those between its start
 * and end. Of a node and a target inside it only the inner one is kept (unless
 * `innermost` is false), so a paragraph in a quote is indented once, not once
 * more with its quote.
 */
export function selectionTargets(doc: ProseMirrorNode, selection: Selection, types: readonly string[], innermost = true): Target[] {
  const found: Target[] = [];
  const collect = (node: ProseMirrorNode, pos: number) => {
    if (types.includes(node.type.name)) found.push({ node, pos });
  };
  if (selection instanceof NodeSelection) {
    collect(selection.node, selection.from);
    selection.node.descendants((node, offset) => collect(node, selection.from + 1 + offset));
  } else {
    doc.nodesBetween(selection.from, selection.to, collect);
  }
  if (!innermost) return found;
  return found.filter((outer) => !found.some((inner) => inner.pos > outer.pos && inner.pos < outer.pos + outer.node.nodeSize));
}

/** Sets an attribute on every target where `next` gives a different value; false when none changed. */
function updateTargets(
  { tr, dispatch }: CommandProps,
  types: readonly string[],
  attribute: string,
  next: (current: unknown, targets: Target[]) => unknown,
): boolean {
  // The transaction's document: an earlier command of the same run may have changed these nodes.
  // A line height is inherited: a list item and the paragraph in it may both carry one.
  const targets = selectionTargets(tr.doc, tr.selection, types, attribute !== 'lineHeight');
  let changed = false;
  for (const { pos, node } of targets) {
    const value = next(node.attrs[attribute], targets);
    if (value === node.attrs[attribute]) continue;
    changed = true;
    if (dispatch) tr.setNodeMarkup(pos, undefined, { ...node.attrs, [attribute]: value });
  }
  return changed;
}

/** Indent commands handle text and whole-document selections only. */
function indentBy(props: CommandProps, step: number | null): boolean {
  const { selection } = props.tr;
  if (!(selection instanceof TextSelection || selection instanceof AllSelection)) return false;
  return updateTargets(props, INDENT_TYPES, 'indent', (current) =>
    step === null ? 0 : Math.min(INDENT_MAX, Math.max(0, (Number(current) || 0) + step)),
  );
}

/** Sets `value` where it differs; a toggle clears it when every target already has it. */
function setOrToggle(props: CommandProps, types: readonly string[], attribute: string, value: string | null, toggle: boolean): boolean {
  return updateTargets(props, types, attribute, (_current, targets) =>
    toggle && targets.every((target) => target.node.attrs[attribute] === value) ? null : value,
  );
}

const valid = (value: string | null, allowed: readonly string[]): value is string => value !== null && allowed.includes(value);

export const BlockFormatting = Extension.create({
  name: 'blockFormatting',

  addCommands() {
    return {
      indent: () => (props) => indentBy(props, INDENT_STEP),
      outdent: () => (props) => indentBy(props, -INDENT_STEP),
      unsetIndent: () => (props) => indentBy(props, null),
      setNodeTextAlign: (value) => (props) => valid(value, TEXT_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeTextAlign', value, false),
      unsetNodeTextAlign: () => (props) => setOrToggle(props, ALIGNMENT_TYPES, 'nodeTextAlign', null, false),
      toggleNodeTextAlign: (value) => (props) => valid(value, TEXT_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeTextAlign', value, true),
      setNodeVAlign: (value) => (props) => valid(value, VERTICAL_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeVerticalAlign', value, false),
      unsetNodeVAlign: () => (props) => setOrToggle(props, ALIGNMENT_TYPES, 'nodeVerticalAlign', null, false),
      toggleNodeVAlign: (value) => (props) =>
        valid(value, VERTICAL_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeVerticalAlign', value, true),
      setNodeAlignment: (textAlign, verticalAlign) => (props) => {
        // Both run: `||` would skip the vertical alignment once the text alignment changed something.
        const text = valid(textAlign, TEXT_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeTextAlign', textAlign, false);
        const vertical = valid(verticalAlign, VERTICAL_ALIGNMENTS) && setOrToggle(props, ALIGNMENT_TYPES, 'nodeVerticalAlign', verticalAlign, false);
        return text || vertical;
      },
      unsetNodeAlignment: () => (props) => {
        const text = setOrToggle(props, ALIGNMENT_TYPES, 'nodeTextAlign', null, false);
        const vertical = setOrToggle(props, ALIGNMENT_TYPES, 'nodeVerticalAlign', null, false);
        return text || vertical;
      },
      setNodeBackgroundColor: (color) => (props) => !!color && setOrToggle(props, BACKGROUND_TYPES, 'backgroundColor', color, false),
      unsetNodeBackgroundColor: () => (props) => setOrToggle(props, BACKGROUND_TYPES, 'backgroundColor', null, false),
      toggleNodeBackgroundColor: (color) => (props) => !!color && setOrToggle(props, BACKGROUND_TYPES, 'backgroundColor', color, true),
      setLineHeight: (value) => (props) => !!value && setOrToggle(props, LINE_HEIGHT_TYPES, 'lineHeight', value, false),
      unsetLineHeight: () => (props) => setOrToggle(props, LINE_HEIGHT_TYPES, 'lineHeight', null, false),
    };
  },
});
