// "Turn into": the block kinds a text block can become, for the formatting
// bubble menu and the block menu.
import type { Editor } from '@tiptap/core';
import { runBlockCommand } from '../formatting/blockCommands';
import type { MenuEntry } from './menuEntries';

type Translate = (key: string) => string;

/** The kinds in menu order; the block menu also offers a callout. */
export function turnIntoEntries(editor: Editor, t: Translate, options: { callout?: boolean } = {}): MenuEntry[] {
  const chain = () => editor.chain().focus();
  const inList = editor.isActive('bulletList') || editor.isActive('orderedList') || editor.isActive('taskList');
  /** Lifts the block out of a list before it becomes something else. */
  const plain = () => (inList ? chain().clearNodes() : chain());
  const entries: MenuEntry[] = [
    { kind: 'action', id: 'turn-paragraph', label: t('editorToolbar.paragraph'), icon: 'type', active: editor.isActive('paragraph') && !inList, run: () => plain().setParagraph().run() },
    ...([1, 2, 3] as const).map(
      (level): MenuEntry => ({
        kind: 'action',
        id: `turn-heading${level}`,
        label: t(`editorToolbar.heading${level}`),
        icon: 'heading',
        active: editor.isActive('heading', { level }),
        run: () => plain().setHeading({ level }).run(),
      }),
    ),
    { kind: 'action', id: 'turn-bulletList', label: t('editorToolbar.bulletList'), icon: 'listBullet', active: editor.isActive('bulletList'), run: () => chain().toggleBulletList().run() },
    { kind: 'action', id: 'turn-orderedList', label: t('editorToolbar.orderedList'), icon: 'listOrdered', active: editor.isActive('orderedList'), run: () => chain().toggleOrderedList().run() },
    { kind: 'action', id: 'turn-taskList', label: t('editorToolbar.taskList'), icon: 'listTask', active: editor.isActive('taskList'), run: () => chain().toggleTaskList().run() },
  ];
  if (options.callout) {
    entries.push({ kind: 'action', id: 'turn-callout', label: t('editorToolbar.callout'), icon: 'callout', active: editor.isActive('callout'), run: () => runBlockCommand(editor, 'toggleCallout') });
  }
  entries.push(
    { kind: 'action', id: 'turn-blockquote', label: t('editorToolbar.blockquote'), icon: 'quote', active: editor.isActive('blockquote'), run: () => chain().toggleBlockquote().run() },
    { kind: 'action', id: 'turn-codeBlock', label: t('editorToolbar.codeBlock'), icon: 'codeBlock', active: editor.isActive('codeBlock'), run: () => plain().toggleCodeBlock().run() },
  );
  return entries;
}
