// The custom blocks as an editor in the page shows them. Only editors load
// this: the sync merge, conversions and tools run outside a page read
// documents against the same nodes without views, and the page's first script
// carries neither the views nor the highlighter.
import { type AnyExtension, Node } from '@tiptap/core';
import { VueNodeViewRenderer } from '@tiptap/vue-3';
import type { Component } from 'vue';
import AiProviderCardView from './aiProviderBlock/AiProviderCardView.vue';
import CalloutView from './callout/CalloutView.vue';
import { HighlightedCodeBlock } from './codeBlock/highlightedCodeBlock';
import CredentialCardView from './credentialBlock/CredentialCardView.vue';
import LinkCardView from './linkBlock/LinkCardView.vue';
import MathBlockView from './mathBlock/MathBlockView.vue';
import PaperView from './paper/PaperView.vue';
import SecretChipView from './secretBlock/SecretChipView.vue';
import ServiceCardView from './serviceBlock/ServiceCardView.vue';

/** The Vue view that draws each custom block, by node name. */
const blockViews: Record<string, Component> = {
  aiProviderBlock: AiProviderCardView,
  callout: CalloutView,
  credentialBlock: CredentialCardView,
  linkBlock: LinkCardView,
  mathBlock: MathBlockView,
  paper: PaperView,
  secretBlock: SecretChipView,
  serviceBlock: ServiceCardView,
};

/**
 * `extensions` with every custom block drawn by its view, and the code block highlighted (the
 * same schema: a test holds them to it). The block nodes themselves hold no view.
 */
export function withBlockViews(extensions: AnyExtension[]): AnyExtension[] {
  return extensions.map((extension) => {
    if (extension.name === HighlightedCodeBlock.name) return HighlightedCodeBlock;
    const view = blockViews[extension.name];
    if (!view || !(extension instanceof Node)) return extension;
    return extension.extend({
      addNodeView() {
        return VueNodeViewRenderer(view);
      },
    });
  });
}
