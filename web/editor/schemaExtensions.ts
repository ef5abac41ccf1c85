import { type AnyExtension, getSchema } from '@tiptap/core';
import { Emoji, type EmojiStorage } from '@tiptap/extension-emoji';
import { Highlight } from '@tiptap/extension-highlight';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Mention } from '@tiptap/extension-mention';
import { Subscript } from '@tiptap/extension-subscript';
import { Superscript } from '@tiptap/extension-superscript';
import { Table, TableRow } from '@tiptap/extension-table';
import { TextAlign } from '@tiptap/extension-text-align';
import { Color, FontFamily, FontSize, TextStyle } from '@tiptap/extension-text-style';
import { Typography } from '@tiptap/extension-typography';
import { CharacterCount, Dropcursor, Focus, Placeholder } from '@tiptap/extensions';
import type { Schema } from '@tiptap/pm/model';
import type { SuggestionOptions } from '@tiptap/suggestion';
import { StarterKit } from '@tiptap/starter-kit';
import { BetterBackspace } from './betterBackspace';
import { MarkdownPaste } from './markdown/markdownPaste';
import { AiProviderBlock } from './blocks/aiProviderBlock/aiProviderBlock';
import { BlockPresets } from './blocks/blockPresets';
import { Callout } from './blocks/callout/callout';
import { DocumentCodeBlock } from './blocks/codeBlock/codeBlock';
import { CredentialBlock } from './blocks/credentialBlock/credentialBlock';
import { LinkBlock } from './blocks/linkBlock/linkBlock';
import { MathBlock } from './blocks/mathBlock/mathBlock';
import { Paper } from './blocks/paper/paper';
import { SecretBlock } from './blocks/secretBlock/secretBlock';
import { ServiceBlock } from './blocks/serviceBlock/serviceBlock';
import { BlockPlaceholders } from './nodes/blockPlaceholder';
import { Document } from './nodes/document';
import { Indent, LineHeight, NodeAlignment, NodeBackground } from './nodes/formatAttributes';
import { HeadingAnchors } from './nodes/headingAnchors';
import { Image } from './nodes/image';
import { ImageUpload } from './nodes/imageUpload';
import { TableCell, TableHeader } from './nodes/table';
import { TableContentGuard } from './tables/tableContentGuard';
import { isSafeLinkHref } from './safeUrl';

let emojiStorage: EmojiStorage | undefined;

/**
 * Emoji whose storage is made once per page: making it tests, on a canvas,
 * which emoji versions the system can draw, and every editor (one per opened
 * document) would do that again.
 */
const PageEmoji = Emoji.extend({
  addStorage() {
    emojiStorage ??= this.parent!();
    return emojiStorage;
  },
});

export interface EditorExtensionOptions {
  /** Text shown in an empty document; the owner of the editor chooses it, and may change it (a new language). */
  placeholder?: string | (() => string);
  /** What an editor a user types into adds: menus, overlays, shortcuts; they bring no schema of their own. */
  editing?: AnyExtension[];
  /** How ":" and "@" suggest emoji and mentions while typing; without them nothing is suggested. */
  suggestions?: { emoji?: Partial<SuggestionOptions>; mention?: Partial<SuggestionOptions> };
}

/**
 * The extension set of the document editor, without the views that draw custom blocks. Its schema is what every stored document is read
 * against, so attribute-bearing extensions keep a fixed order: attribute order inside `attrs`
 * follows it, and equal documents must serialise to equal strings.
 */
export function createSchemaExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    FontFamily,
    FontSize,
    StarterKit.configure({
      document: false,
      codeBlock: false,
      dropcursor: false,
      gapcursor: false,
      blockquote: { HTMLAttributes: { class: 'editor-blockquote' } },
      code: { HTMLAttributes: { class: 'editor-inline-code' } },
      link: { openOnClick: false, isAllowedUri: (url) => isSafeLinkHref(url) },
    }),
    Document,
    Placeholder.configure({ placeholder: options.placeholder ?? '' }),
    Table.configure({ resizable: true, cellMinWidth: 72, lastColumnResizable: true, allowTableNodeSelection: false }),
    TableRow,
    TableHeader,
    TableCell,
    TableContentGuard,
    TaskList,
    TaskItem.configure({ nested: true }),
    Image,
    ImageUpload,
    DocumentCodeBlock,
    Typography,
    HeadingAnchors,
    TextAlign.configure({ types: ['paragraph', 'heading'] }),
    Indent,
    NodeAlignment,
    NodeBackground,
    LineHeight,
    Subscript,
    Superscript,
    SecretBlock,
    CredentialBlock,
    ServiceBlock,
    AiProviderBlock,
    LinkBlock,
    Paper,
    Callout,
    BlockPresets,
    TextStyle,
    Color,
    Highlight.configure({ multicolor: true }),
    Dropcursor,
    MathBlock,
    PageEmoji.configure({ enableEmoticons: true, ...(options.suggestions?.emoji && { suggestion: options.suggestions.emoji }) }),
    Mention.configure({ HTMLAttributes: { class: 'mention' }, ...(options.suggestions?.mention && { suggestion: options.suggestions.mention }) }),
    BlockPlaceholders,
    BetterBackspace,
    Focus.configure({ className: 'has-focus', mode: 'all' }),
    CharacterCount,
    MarkdownPaste,
    ...(options.editing ?? []),
  ];
}

let schema: Schema | undefined;

/** The document schema, built once; conversions use it without creating an editor. */
export function editorSchema(): Schema {
  schema ??= getSchema(createSchemaExtensions());
  return schema;
}
