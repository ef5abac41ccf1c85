// The rich-text editor inside a revealed secret chip: a document of its own,
// sealed as a whole, so it may hold what the main document would not (inline
// data: images, for one).
import type { AnyExtension, Editor } from '@tiptap/core';
import { Image } from '@tiptap/extension-image';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Subscript } from '@tiptap/extension-subscript';
import { Superscript } from '@tiptap/extension-superscript';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { TextAlign } from '@tiptap/extension-text-align';
import { TextStyleKit } from '@tiptap/extension-text-style';
import { Placeholder } from '@tiptap/extensions';
import { EditorState } from '@tiptap/pm/state';
import { StarterKit } from '@tiptap/starter-kit';
import { isSafeLinkHref } from '../../safeUrl';
import { EditorRelease } from '../../editorRelease';

/** `placeholder` gives the hint an empty chip shows, in the language shown. */
export function secretEditorExtensions(placeholder: () => string): AnyExtension[] {
  return [
    Placeholder.configure({ placeholder }),
    StarterKit.configure({
      link: { openOnClick: false, autolink: true, isAllowedUri: (url) => isSafeLinkHref(url) },
    }),
    Table.configure({ resizable: false }),
    TableRow,
    TableHeader,
    TableCell,
    TaskList,
    TaskItem.configure({ nested: true }),
    Image.configure({ inline: true, allowBase64: true }),
    TextStyleKit,
    TextAlign.configure({ types: ['heading', 'paragraph'] }),
    Subscript,
    Superscript,
    EditorRelease,
  ];
}

/** The sealed text's content: the inner document as JSON when it reads as such, else HTML text. */
export function innerContentOf(plain: string): object | string {
  try {
    const value: unknown = JSON.parse(plain);
    if (value !== null && typeof value === 'object') return value;
  } catch {
    // Older chips sealed HTML.
  }
  return plain;
}

/**
 * Destroys a chip's editor, leaving in it nothing of what it held: an editor that is gone may
 * still be kept alive by what the page does not control (the web engine keeps the elements typed
 * into alive, and the editor's element reaches the editor), and it would keep the revealed
 * document past the vault's lock.
 */
export function destroySecretEditor(editor: Editor): void {
  if (editor.isDestroyed) return;
  editor.view.updateState(EditorState.create({ schema: editor.schema }));
  editor.options.content = '';
  editor.destroy();
}
