// How images are drawn in the editor, as plain DOM views: an image (opened
// from the vault when it is an attachment) with its alignment, rotation, link
// cursor and, when selected in an editable editor, a handle to resize it; an
// image without a source and the upload block as drop zones that keep the
// chosen files in the vault and put images in their place.
import { Node as NodeExtension, type AnyExtension, type Editor, type NodeViewRendererProps } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';
import { createIconElement } from '../../shell/icons';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { isSafeImageSrc, isSafeLinkHref } from '../safeUrl';
import { attachmentIdOf } from './attachmentRefs';
import { attachmentImageUrl, storeImageFile } from './attachmentImages';
import { formatFileSize } from './imageFiles';
import { chooseFiles, imageFailure, imageFilesOf, imageNodes } from './imageInsertion';
import { imageText } from './imageMessages';

/** An image's drop zone takes this many files at most, each up to this size. */
export const IMAGE_DROP_LIMIT = 3;
export const IMAGE_DROP_MAX_BYTES = 5 * 1024 * 1024;
/** The progress shown while a file is kept: +10 every 200 ms, up to 90 until it is done. */
const PROGRESS_STEP = 10;
const PROGRESS_INTERVAL_MS = 200;
const PROGRESS_CEILING = 90;
/** The narrowest an image is resized to. */
const MIN_IMAGE_WIDTH = 40;
/** The event that asks an upload block to open its file chooser (Enter on a selected block). */
export const OPEN_CHOOSER_EVENT = 'zarel-open-image-chooser';

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const created = document.createElement(tag);
  if (className) created.className = className;
  if (text !== undefined) created.textContent = text;
  return created;
}

function cssSize(value: unknown): string {
  if (typeof value === 'number' && value > 0) return `${value}px`;
  return typeof value === 'string' && /^\d+(\.\d+)?(px|%)$/.test(value) ? value : '';
}

// --- upload cards -----------------------------------------------------------------------------

interface UploadCard {
  file: File;
  cancelled: boolean;
  setProgress(value: number): void;
  fail(message: string): void;
  remove(): void;
}

/** A card per file being kept: name, size, a progress bar and a cancel button. */
function uploadCard(list: HTMLElement, file: File, onCancel: () => void): UploadCard {
  const card = element('div', 'upload-card');
  card.dataset.testid = 'upload-card';
  const info = element('div', 'upload-info');
  info.append(element('span', 'upload-name', file.name), element('span', 'upload-size', formatFileSize(file.size)));
  const bar = element('div', 'upload-bar');
  const fill = element('div', 'upload-fill');
  bar.append(fill);
  const cancel = element('button', 'upload-cancel');
  cancel.type = 'button';
  cancel.title = imageText('imageUpload.cancel');
  cancel.setAttribute('aria-label', cancel.title);
  cancel.append(createIconElement('close', 12));
  const state: UploadCard = {
    file,
    cancelled: false,
    setProgress: (value) => (fill.style.width = `${value}%`),
    fail: (message) => {
      card.classList.add('failed');
      info.append(element('span', 'upload-error', message));
    },
    remove: () => card.remove(),
  };
  cancel.addEventListener('click', (event) => {
    event.stopPropagation();
    state.cancelled = true;
    card.remove();
    onCancel();
  });
  card.append(info, bar, cancel);
  list.append(card);
  return state;
}

/**
 * Keeps `files` in the vault with a card each, then replaces the node at
 * `getPos` by one image per file kept, the cursor after them. Failures stay on
 * their cards; nothing replaces the node when no file was kept.
 */
async function keepAndReplace(editor: Editor, getPos: () => number | undefined, list: HTMLElement, files: File[]): Promise<void> {
  const header = element('div', 'upload-header');
  if (files.length > 1) {
    header.append(element('span', '', imageText('imageUpload.uploading', { count: files.length })));
    const clear = element('button', 'upload-clear', imageText('imageUpload.clearAll'));
    clear.type = 'button';
    clear.addEventListener('click', (event) => {
      event.stopPropagation();
      for (const card of cards) card.cancelled = true;
      list.replaceChildren();
    });
    header.append(clear);
    list.append(header);
  }
  const cards = files.map((file) => uploadCard(list, file, () => {}));
  const kept = [];
  for (const card of cards) {
    if (card.cancelled) continue;
    let progress = 0;
    const timer = setInterval(() => card.setProgress((progress = Math.min(PROGRESS_CEILING, progress + PROGRESS_STEP))), PROGRESS_INTERVAL_MS);
    try {
      const stored = await storeImageFile(card.file);
      if (!card.cancelled) {
        kept.push(stored);
        card.setProgress(100);
      }
    } catch (error) {
      card.fail(`${imageText('imageUpload.failed')}${imageFailure(error)}`);
    } finally {
      clearInterval(timer);
    }
  }
  const pos = getPos();
  if (kept.length === 0 || pos === undefined || editor.isDestroyed) return;
  const nodes = imageNodes(editor, kept);
  const current = editor.state.doc.nodeAt(pos);
  if (!current) return;
  const tr = editor.state.tr.replaceWith(pos, pos + current.nodeSize, nodes);
  const after = pos + nodes.reduce((size, node) => size + node.nodeSize, 0);
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after, tr.doc.content.size))));
  editor.view.dispatch(tr.scrollIntoView());
}

/** A drop zone: clicking opens the chooser, dropping files hands them over. */
function dropZone(lines: string[], onFiles: (files: File[]) => void, choose: () => void): HTMLElement {
  const zone = element('div', 'image-drop-zone');
  zone.dataset.testid = 'image-drop-zone';
  const icon = element('span', 'drop-icon');
  icon.append(createIconElement('upload', 22));
  zone.append(icon, ...lines.map((line, i) => element('span', i === 0 ? 'drop-title' : 'drop-hint', line)));
  zone.addEventListener('click', choose);
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    zone.classList.remove('dragging');
    onFiles([...(event.dataTransfer?.files ?? [])]);
  });
  return zone;
}

// --- the upload block ----------------------------------------------------------------------------

/** The `imageUpload` block: a drop zone that takes up to `limit` files of at most `maxSize` bytes (0: any size). */
export function imageUploadView({ node, editor, getPos }: NodeViewRendererProps): NodeView {
  const dom = element('div', 'image-upload-block');
  dom.contentEditable = 'false';
  dom.dataset.type = 'image-upload';
  const error = element('p', 'upload-message');
  const list = element('div', 'upload-list');
  let busy = false;
  const accept = String(node.attrs.accept || 'image/*');
  const limit = Math.max(1, Number(node.attrs.limit) || 1);
  const maxSize = Math.max(0, Number(node.attrs.maxSize) || 0);

  const take = (files: File[]) => {
    if (busy || !editor.isEditable || files.length === 0) return;
    error.textContent = '';
    if (files.length > limit) {
      error.textContent = imageText('imageUpload.tooMany', { limit });
      return;
    }
    const fitting = maxSize > 0 ? files.filter((file) => file.size <= maxSize) : files;
    if (fitting.length < files.length) error.textContent = imageText('imageUpload.tooLarge');
    if (fitting.length === 0) return;
    busy = true;
    void keepAndReplace(editor, getPos as () => number | undefined, list, fitting).finally(() => (busy = false));
  };
  const choose = () => editor.isEditable && chooseFiles(accept, limit > 1, take);
  const lines = [imageText('imageUpload.dropHere'), ...(maxSize > 0 ? [imageText('imageUpload.maxSize', { size: formatFileSize(maxSize) })] : [])];
  dom.append(dropZone(lines, take, choose), error, list);
  dom.addEventListener(OPEN_CHOOSER_EVENT, choose);
  return {
    dom,
    stopEvent: (event) => event.type.startsWith('drag') || event.type === 'drop' || event.target !== dom,
    ignoreMutation: () => true,
  };
}

// --- the image -----------------------------------------------------------------------------------

class ImageView implements NodeView {
  readonly dom: HTMLElement;
  private readonly frame: HTMLElement;
  private readonly image: HTMLImageElement;
  private readonly message: HTMLElement;
  private readonly handle: HTMLElement;
  private shownSrc: string | null = null;
  private dropZone: HTMLElement | null = null;

  constructor(
    private node: ProseMirrorNode,
    private readonly editor: Editor,
    private readonly getPos: () => number | undefined,
  ) {
    this.dom = element('div', 'image-block');
    this.dom.dataset.testid = 'image-block';
    this.frame = element('div', 'image-frame');
    this.image = element('img');
    this.image.draggable = false;
    this.message = element('span', 'image-message');
    this.handle = element('span', 'image-resize');
    this.handle.title = imageText('imageToolbar.resize');
    this.handle.addEventListener('pointerdown', (event) => this.startResize(event));
    // Where nothing is edited (previews, presentations) a linked image opens its link.
    this.image.addEventListener('click', () => {
      const href: unknown = this.node.attrs.href;
      if (!this.editor.isEditable && isSafeLinkHref(href)) void runtimeBridge.window.openUrl(href);
    });
    this.frame.append(this.image, this.message, this.handle);
    this.dom.append(this.frame);
    this.render();
  }

  private render(): void {
    const { attrs } = this.node;
    this.dom.style.textAlign = ['left', 'center', 'right'].includes(attrs.textAlign as string) ? (attrs.textAlign as string) : 'center';
    if (!attrs.src) {
      this.showDropZone();
      return;
    }
    this.dropZone?.remove();
    this.dropZone = null;
    this.frame.hidden = false;
    this.frame.style.width = cssSize(attrs.width);
    this.image.style.height = cssSize(attrs.height);
    this.image.style.transform = attrs.rotation ? `rotate(${Number(attrs.rotation) || 0}deg)` : '';
    this.image.alt = String(attrs.alt ?? '');
    this.image.title = String(attrs.title ?? '');
    this.frame.classList.toggle('linked', !!attrs.href);
    this.showSource(String(attrs.src));
  }

  private showSource(src: string): void {
    if (src === this.shownSrc) return;
    this.shownSrc = src;
    this.message.textContent = '';
    const id = attachmentIdOf(src);
    if (!id) {
      if (isSafeImageSrc(src, { allowDataImages: true })) this.image.src = src;
      else this.image.removeAttribute('src');
      return;
    }
    this.image.removeAttribute('src');
    this.message.textContent = imageText('imageUpload.opening');
    attachmentImageUrl(id).then(
      (url) => {
        if (this.shownSrc !== src) return;
        this.image.src = url;
        this.message.textContent = '';
      },
      () => {
        if (this.shownSrc === src) this.message.textContent = imageText('imageUpload.cannotOpen');
      },
    );
  }

  /** An image without a source: a drop zone for up to three images of at most 5 MB. */
  private showDropZone(): void {
    this.frame.hidden = true;
    this.shownSrc = null;
    if (this.dropZone) return;
    let busy = false;
    const list = element('div', 'upload-list');
    const take = (files: File[]) => {
      if (busy || !this.editor.isEditable) return;
      const images = imageFilesOf(files).slice(0, IMAGE_DROP_LIMIT).filter((file) => file.size <= IMAGE_DROP_MAX_BYTES);
      if (images.length === 0) return;
      busy = true;
      void keepAndReplace(this.editor, this.getPos, list, images).finally(() => (busy = false));
    };
    const zone = dropZone(
      [imageText('imageUpload.clickToUpload'), imageText('imageUpload.orDrag'), imageText('imageUpload.limits')],
      take,
      () => this.editor.isEditable && chooseFiles('image/*', true, take),
    );
    this.dropZone = element('div', 'image-upload-block');
    this.dropZone.append(zone, list);
    this.dom.append(this.dropZone);
  }

  private startResize(event: PointerEvent): void {
    if (!this.editor.isEditable) return;
    event.preventDefault();
    event.stopPropagation();
    const startX = event.clientX;
    const startWidth = this.frame.getBoundingClientRect().width;
    const maxWidth = this.dom.getBoundingClientRect().width || Number.POSITIVE_INFINITY;
    // Dragging the handle on the left of a right-aligned image widens it the other way.
    const direction = this.node.attrs.textAlign === 'right' ? -1 : 1;
    let width = startWidth;
    this.handle.setPointerCapture(event.pointerId);
    const move = (moved: PointerEvent) => {
      width = Math.round(Math.min(maxWidth, Math.max(MIN_IMAGE_WIDTH, startWidth + direction * (moved.clientX - startX))));
      this.frame.style.width = `${width}px`;
    };
    const end = () => {
      this.handle.removeEventListener('pointermove', move);
      this.handle.removeEventListener('pointerup', end);
      this.handle.removeEventListener('pointercancel', end);
      const pos = this.getPos();
      if (pos === undefined || width === startWidth) return;
      this.editor.view.dispatch(this.editor.state.tr.setNodeMarkup(pos, undefined, { ...this.node.attrs, width, height: 'auto' }));
    };
    this.handle.addEventListener('pointermove', move);
    this.handle.addEventListener('pointerup', end);
    this.handle.addEventListener('pointercancel', end);
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.render();
    return true;
  }

  selectNode(): void {
    this.dom.classList.add('is-selected');
  }

  deselectNode(): void {
    this.dom.classList.remove('is-selected');
  }

  stopEvent(event: Event): boolean {
    const target = event.target as Node | null;
    return !!target && (this.handle.contains(target) || !!this.dropZone?.contains(target));
  }

  ignoreMutation(): boolean {
    return true;
  }
}

export function imageView({ node, editor, getPos }: NodeViewRendererProps): NodeView {
  return new ImageView(node, editor, getPos as () => number | undefined);
}

const IMAGE_VIEWS: Record<string, (props: NodeViewRendererProps) => NodeView> = { image: imageView, imageUpload: imageUploadView };

/** `extensions` with images and upload blocks drawn by these views. */
export function withImageViews(extensions: AnyExtension[]): AnyExtension[] {
  return extensions.map((extension) => {
    const view = IMAGE_VIEWS[extension.name];
    if (!view || !(extension instanceof NodeExtension)) return extension;
    return extension.extend({ addNodeView: () => view });
  });
}
