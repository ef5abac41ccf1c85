import { type AnyExtension, Node } from '@tiptap/core';
import { VueNodeViewRenderer } from '@tiptap/vue-3';
import type { Component } from 'vue';
import AiProviderCardView from './aiProviderBlock/AiProviderCardView.vue';
import CalloutView from './callout/CalloutView.vue';
import CodeBlockView from './codeBlock/CodeBlockView.vue';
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
  codeBlock: CodeBlockView,
  credentialBlock: CredentialCardView,
  linkBlock: LinkCardView,
  mathBlock: MathBlockView,
  paper: PaperView,
  secretBlock: SecretChipView,
  serviceBlock: ServiceCardView,
};

/**
 * `extensions` with every custom block drawn by its view. The block nodes themselves hold no
 * view, so code that only needs the schema (the sync merge, conversions, tools run outside a
 * page) never loads a component.
 */
export function withBlockViews(extensions: AnyExtension[]): AnyExtension[] {
  return extensions.map((extension) => {
    const view = blockViews[extension.name];
    if (!view || !(extension instanceof Node)) return extension;
    return extension.extend({
      addNodeView() {
        return VueNodeViewRenderer(view);
      },
    });
  });
}
