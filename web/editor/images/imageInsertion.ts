// Putting image files into a document: each is sealed into the vault first,
// then inserted as an `image` naming its attachment. Nothing is inserted for
// a file that could not be kept, and never inside a table.
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { createLogger } from '../../runtime/logger';
import { notify } from '../../shell/notifications';
import { isInTable } from '../tables/tableOperations';
import { IMAGE_TOO_LARGE, NOT_AN_IMAGE, storeImageFile, type StoredImage } from './attachmentImages';
import { imageText } from './imageMessages';

const logger = createLogger('Images');

/** The message a user reads for a failed image. */
export function imageFailure(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  if (message === NOT_AN_IMAGE) return imageText('imageUpload.notAnImage');
  if (message === IMAGE_TOO_LARGE) return imageText('imageUpload.imageTooLarge');
  return message;
}

/** Opens a file chooser; `onChosen` gets the files picked. */
export function chooseFiles(accept: string, multiple: boolean, onChosen: (files: File[]) => void): void {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = accept;
  input.multiple = multiple;
  input.addEventListener('change', () => onChosen([...(input.files ?? [])]));
  input.click();
}

/**
 * The slash menu's image: the chosen file is kept in the vault, and only then
 * does the typed "/query" make way for the image.
 */
export async function replaceWithImage(editor: Editor, range: { from: number; to: number }, file: File): Promise<boolean> {
  if (isInTable(editor.state)) {
    notify.warning(imageText('imageUpload.notInTable'));
    return false;
  }
  const stored = await storeImages([file]);
  if (stored.length === 0 || editor.isDestroyed) return false;
  const nodes = imageNodes(editor, stored).map((node) => node.toJSON());
  return editor.chain().focus().deleteRange(range).insertContentAt(range.from, nodes).run();
}

/** Image files among a clipboard's or a drop's files. */
export function imageFilesOf(files: FileList | File[] | null | undefined): File[] {
  return [...(files ?? [])].filter((file) => file.type.startsWith('image/'));
}

/** Keeps each file in the vault; a failure is shown and that file left out. */
export async function storeImages(files: File[]): Promise<StoredImage[]> {
  const stored: StoredImage[] = [];
  for (const file of files) {
    try {
      stored.push(await storeImageFile(file));
    } catch (error) {
      logger.error('Keeping an image failed', error);
      notify.error(`${imageText('imageUpload.failed')}${imageFailure(error)}`);
    }
  }
  return stored;
}

export function imageNodes(editor: Editor, images: StoredImage[]): ProseMirrorNode[] {
  return images.map((image) => editor.schema.nodes.image!.create({ src: image.src, alt: image.title, title: image.title }));
}

/**
 * Inserts the files as images at `at` (the selection when left out). Refused
 * (false) inside a table, where a user is told why.
 */
export async function insertImageFiles(editor: Editor, files: File[], at?: number): Promise<boolean> {
  if (files.length === 0 || !editor.isEditable) return false;
  const inTable = at === undefined ? isInTable(editor.state) : isPositionInTable(editor, at);
  if (inTable) {
    notify.warning(imageText('imageUpload.notInTable'));
    return false;
  }
  const stored = await storeImages(files);
  if (stored.length === 0 || editor.isDestroyed) return false;
  const nodes = imageNodes(editor, stored);
  if (at === undefined) return editor.chain().focus().insertContent(nodes.map((node) => node.toJSON())).run();
  const position = Math.min(at, editor.state.doc.content.size);
  return editor.chain().focus().insertContentAt(position, nodes.map((node) => node.toJSON())).run();
}

function isPositionInTable(editor: Editor, pos: number): boolean {
  const $pos = editor.state.doc.resolve(Math.min(pos, editor.state.doc.content.size));
  for (let depth = $pos.depth; depth > 0; depth--) if ($pos.node(depth).type.name === 'table') return true;
  return false;
}
