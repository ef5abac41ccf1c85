// The rich-text editor inside a revealed secret chip: a document of its own,
// sealed as a whole, so it may hold what the main document would not (inline
// data: images, for one).
import type { AnyExtension } from '@tiptap/core';
import { Image } from '@tiptap/extension-image';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Subscript } from '@tiptap/extension-subscript';
import { Superscript } from '@tiptap/extension-superscript';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { TextAlign } from '@tiptap/extension-text-align';
import { TextStyleKit } from '@tiptap/extension-text-style';
import { Placeholder } from '@tiptap/extensions';
import { StarterKit } from '@tiptap/starter-kit';
import { isSafeLinkHref } from '../../safeUrl';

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
