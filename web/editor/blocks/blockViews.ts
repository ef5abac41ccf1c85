// The blocks as an editor shows them: each node with its Vue view, and the
// code block with its highlighter. Only editors load this; conversions and
// sync read documents against the same nodes without views, so none of this
// is in the page's first script.
import type { AnyExtension, Node } from '@tiptap/core';
import { VueNodeViewRenderer } from '@tiptap/vue-3';
import type { Component } from 'vue';
import { AiProviderBlock } from './aiProviderBlock/aiProviderBlock';
import AiProviderCardView from './aiProviderBlock/AiProviderCardView.vue';
import { Callout } from './callout/callout';
import CalloutView from './callout/CalloutView.vue';
import { HighlightedCodeBlock } from './codeBlock/highlightedCodeBlock';
import { CredentialBlock } from './credentialBlock/credentialBlock';
import CredentialCardView from './credentialBlock/CredentialCardView.vue';
import { LinkBlock } from './linkBlock/linkBlock';
import LinkCardView from './linkBlock/LinkCardView.vue';
import { MathBlock } from './mathBlock/mathBlock';
import MathBlockView from './mathBlock/MathBlockView.vue';
import { Paper } from './paper/paper';
import PaperView from './paper/PaperView.vue';
import { SecretBlock } from './secretBlock/secretBlock';
import SecretChipView from './secretBlock/SecretChipView.vue';
import { ServiceBlock } from './serviceBlock/serviceBlock';
import ServiceCardView from './serviceBlock/ServiceCardView.vue';

const withView = (node: Node, view: Component): AnyExtension => node.extend({ addNodeView: () => VueNodeViewRenderer(view) });

/** What an editor puts in place of the block nodes of the same names. */
export const BLOCK_VIEWS: readonly AnyExtension[] = [
  withView(SecretBlock, SecretChipView),
  withView(CredentialBlock, CredentialCardView),
  withView(ServiceBlock, ServiceCardView),
  withView(AiProviderBlock, AiProviderCardView),
  withView(LinkBlock, LinkCardView),
  withView(Paper, PaperView),
  withView(Callout, CalloutView),
  withView(MathBlock, MathBlockView),
  HighlightedCodeBlock,
];
