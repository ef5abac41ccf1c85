import { mergeAttributes } from '@tiptap/core';
import { Image as BaseImage } from '@tiptap/extension-image';
import { isSafeImageSrc, isSafeLinkHref } from '../safeUrl';
import { widthAttribute } from './attributeHelpers';
import { TEXT_ALIGNMENTS } from './formatAttributes';

/** The element that carries the image's alignment: the wrapper around the optional link. */
function alignmentWrapper(image: HTMLElement): HTMLElement | null {
  const parent = image.parentElement;
  return parent?.tagName === 'A' ? parent.parentElement : parent;
}

function parseTextAlign(image: HTMLElement): string {
  const wrapper = alignmentWrapper(image);
  const value = wrapper?.getAttribute('data-text-align') ?? wrapper?.style.textAlign ?? '';
  return (TEXT_ALIGNMENTS as readonly string[]).includes(value) ? value : 'center';
}

/**
 * A block image, optionally linked, aligned and rotated. From HTML only http(s) sources are taken
 * (data: images would bloat documents and arrive unchecked); stored documents render data:
 * raster images they already hold.
 */
export const Image = BaseImage.extend({
  draggable: true,

  addAttributes() {
    return {
      src: {
        default: null,
        renderHTML: (attributes) =>
          isSafeImageSrc(attributes.src, { allowDataImages: true }) ? { src: attributes.src } : {},
      },
      alt: { default: null },
      title: { default: null },
      width: widthAttribute('width', 'width'),
      height: widthAttribute('height', 'height'),
      href: {
        default: null,
        rendered: false,
        parseHTML: (element) => {
          const href = element.closest('a')?.getAttribute('href');
          return isSafeLinkHref(href) ? href : null;
        },
      },
      textAlign: { default: 'center', rendered: false, parseHTML: parseTextAlign },
      rotation: {
        default: 0,
        parseHTML: (element) => {
          const value = Number(element.getAttribute('data-rotation'));
          return Number.isFinite(value) ? value : 0;
        },
        renderHTML: (attributes) =>
          attributes.rotation
            ? {
                'data-rotation': String(attributes.rotation),
                style: `transform: rotate(${Number(attributes.rotation)}deg)`,
              }
            : {},
      },
    };
  },

  parseHTML() {
    return [
      {
        tag: 'img[src]',
        getAttrs: (element) => (isSafeImageSrc(element.getAttribute('src')) ? null : false),
      },
    ];
  },

  renderHTML({ node, HTMLAttributes }) {
    const image = ['img', mergeAttributes(this.options.HTMLAttributes, HTMLAttributes)] as const;
    const href: unknown = node.attrs.href;
    const content = isSafeLinkHref(href)
      ? (['a', { href, target: '_blank', rel: 'noopener noreferrer nofollow' }, image] as const)
      : image;
    const align = String(node.attrs.textAlign);
    const wrapper = (TEXT_ALIGNMENTS as readonly string[]).includes(align)
      ? { 'data-text-align': align, style: `text-align: ${align}` }
      : {};
    return ['div', wrapper, content];
  },
});
