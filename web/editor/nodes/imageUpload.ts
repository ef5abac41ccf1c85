import { mergeAttributes, Node } from '@tiptap/core';
import { numberAttribute, textAttribute } from './attributeHelpers';

/** A pending image upload: which files it accepts, how many, and how large (0: no limit). */
export const ImageUpload = Node.create({
  name: 'imageUpload',
  group: 'block',
  atom: true,

  addAttributes() {
    return {
      accept: textAttribute('accept', 'data-accept', 'image/*'),
      limit: numberAttribute('limit', 'data-limit', 1),
      maxSize: numberAttribute('maxSize', 'data-max-size', 0),
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="image-upload"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-type': 'image-upload' })];
  },
});
