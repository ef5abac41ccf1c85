// What the toolbar shows for the selection: which marks and blocks are
// active, the current font settings, and what cannot be done here.
import type { Editor } from '@tiptap/core';
import type { IconName } from '../../shell/icons';
import { isInTable } from '../tables/tableOperations';

export const FONT_FAMILIES = [
  { label: 'Inter', value: 'Inter' },
  { label: 'Comic Sans', value: 'Comic Sans MS, Comic Sans' },
  { label: 'Serif', value: 'serif' },
  { label: 'Monospace', value: 'monospace' },
  { label: 'Cursive', value: 'cursive' },
] as const;
export const FONT_SIZES = ['12px', '14px', '16px', '18px', '20px', '24px', '30px'] as const;
export const LINE_HEIGHTS = [
  { label: '1.0', value: '1' },
  { label: '1.25', value: '1.25' },
  { label: '1.5', value: '1.5' },
  { label: '1.75', value: '1.75' },
  { label: '2.0', value: '2' },
] as const;

export type BlockKind = 'paragraph' | 'heading1' | 'heading2' | 'heading3' | 'other';

export interface ToolbarState {
  canUndo: boolean;
  canRedo: boolean;
  inTable: boolean;
  marks: Record<'bold' | 'italic' | 'underline' | 'strike' | 'code' | 'subscript' | 'superscript' | 'link', boolean>;
  block: BlockKind;
  list: 'bulletList' | 'orderedList' | 'taskList' | null;
  textAlign: string | null;
  fontFamily: string | null;
  fontSize: string | null;
  lineHeight: string | null;
}

function currentBlock(editor: Editor): BlockKind {
  if (editor.isActive('paragraph')) return 'paragraph';
  for (const level of [1, 2, 3] as const) if (editor.isActive('heading', { level })) return `heading${level}`;
  return 'other';
}

export function toolbarState(editor: Editor): ToolbarState {
  const marks = Object.fromEntries(
    (['bold', 'italic', 'underline', 'strike', 'code', 'subscript', 'superscript', 'link'] as const).map((mark) => [mark, editor.isActive(mark)]),
  ) as ToolbarState['marks'];
  const list = (['taskList', 'orderedList', 'bulletList'] as const).find((type) => editor.isActive(type)) ?? null;
  const textStyle = editor.getAttributes('textStyle');
  const block = editor.state.selection.$from.parent;
  return {
    canUndo: editor.can().undo(),
    canRedo: editor.can().redo(),
    inTable: isInTable(editor.state),
    marks,
    block: currentBlock(editor),
    list,
    textAlign: (block.attrs.textAlign as string | null) ?? null,
    fontFamily: (textStyle.fontFamily as string | null) ?? null,
    fontSize: (textStyle.fontSize as string | null) ?? null,
    lineHeight: (block.attrs.lineHeight as string | null) ?? null,
  };
}

/** "Clear formatting": no marks, plain paragraphs, no alignment or indent. */
export function clearFormatting(editor: Editor): boolean {
  return editor.chain().focus().unsetAllMarks().clearNodes().unsetTextAlign().unsetIndent().unsetNodeAlignment().run();
}

export type MarkName = keyof ToolbarState['marks'];

/** The marks the toolbar toggles in its order; the bubble menu offers the first five. */
export const MARK_TOOLS: { mark: Exclude<MarkName, 'link'>; icon: IconName; toggle: (editor: Editor) => boolean }[] = [
  { mark: 'bold', icon: 'bold', toggle: (editor) => editor.chain().focus().toggleBold().run() },
  { mark: 'italic', icon: 'italic', toggle: (editor) => editor.chain().focus().toggleItalic().run() },
  { mark: 'underline', icon: 'underline', toggle: (editor) => editor.chain().focus().toggleUnderline().run() },
  { mark: 'strike', icon: 'strike', toggle: (editor) => editor.chain().focus().toggleStrike().run() },
  { mark: 'code', icon: 'code', toggle: (editor) => editor.chain().focus().toggleCode().run() },
  { mark: 'subscript', icon: 'subscript', toggle: (editor) => editor.chain().focus().toggleSubscript().run() },
  { mark: 'superscript', icon: 'superscript', toggle: (editor) => editor.chain().focus().toggleSuperscript().run() },
];
