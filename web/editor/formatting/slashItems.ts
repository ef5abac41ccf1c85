// The slash menu's items, where the menu may open, and how a query filters and
// groups them.
import type { Editor, Range } from '@tiptap/core';
import type { ResolvedPos } from '@tiptap/pm/model';
import type { IconName } from '../../shell/icons';
import { insertTable, isInTable } from '../tables/tableOperations';
import { chooseFiles, replaceWithImage } from '../images/imageInsertion';
import { runBlockCommand } from './blockCommands';

export const SLASH_GROUPS = ['basic', 'text', 'list', 'media', 'advanced', 'other'] as const;
export type SlashGroup = (typeof SLASH_GROUPS)[number];
/** The most items the menu lists. */
export const SLASH_LIMIT = 20;

export interface SlashItem {
  /** Catalogue key of the item, under "commands". */
  key: string;
  group: SlashGroup;
  icon: IconName;
  /** Left out where it cannot run. */
  available?: (editor: Editor) => boolean;
  /** Runs the item; the typed "/query" is already gone unless `keepsQuery`. */
  run: (editor: Editor, range: Range) => boolean | Promise<boolean>;
  /** The item removes the "/query" itself (only once it succeeded). */
  keepsQuery?: boolean;
}

/** Where "/" opens nothing: code, tables, quotes, callouts and formulas, at any depth. */
const NO_SLASH = new Set(['codeBlock', 'table', 'tableCell', 'tableHeader', 'blockquote', 'callout', 'mathBlock']);

export function slashAllowedAt($pos: ResolvedPos): boolean {
  for (let depth = $pos.depth; depth > 0; depth--) if (NO_SLASH.has($pos.node(depth).type.name)) return false;
  return true;
}

export const SLASH_ITEMS: SlashItem[] = [
  {
    key: 'image',
    group: 'basic',
    icon: 'image',
    keepsQuery: true,
    run: (editor, range) => {
      chooseFiles('image/*', false, ([file]) => {
        if (file) void replaceWithImage(editor, range, file);
      });
      return true;
    },
  },
  {
    key: 'table',
    group: 'basic',
    icon: 'table',
    available: (editor) => !isInTable(editor.state),
    run: (editor) => insertTable(editor, 3, 3, true),
  },
  {
    key: 'callout',
    group: 'basic',
    icon: 'callout',
    run: (editor) => runBlockCommand(editor, 'toggleCallout'),
  },
  { key: 'divider', group: 'basic', icon: 'divider', run: (editor) => editor.chain().focus().setHorizontalRule().run() },
  { key: 'text', group: 'text', icon: 'type', run: (editor) => editor.chain().focus().setParagraph().run() },
  ...([1, 2, 3] as const).map(
    (level): SlashItem => ({
      key: `h${level}`,
      group: 'text',
      icon: 'heading',
      run: (editor) => editor.chain().focus().setHeading({ level }).run(),
    }),
  ),
  { key: 'quote', group: 'text', icon: 'quote', run: (editor) => editor.chain().focus().setBlockquote().run() },
  { key: 'ul', group: 'list', icon: 'listBullet', run: (editor) => editor.chain().focus().toggleBulletList().run() },
  { key: 'ol', group: 'list', icon: 'listOrdered', run: (editor) => editor.chain().focus().toggleOrderedList().run() },
  { key: 'task', group: 'list', icon: 'listTask', run: (editor) => editor.chain().focus().toggleTaskList().run() },
  { key: 'math', group: 'advanced', icon: 'sigma', run: (editor) => runBlockCommand(editor, 'insertMathBlock') },
  { key: 'code', group: 'advanced', icon: 'codeBlock', run: (editor) => editor.chain().focus().setCodeBlock().run() },
  { key: 'paper', group: 'advanced', icon: 'pen', run: (editor) => runBlockCommand(editor, 'insertPaper') },
  { key: 'emoji', group: 'other', icon: 'emoji', run: (editor) => editor.chain().focus().insertContent(':').run() },
  { key: 'mention', group: 'other', icon: 'link', run: (editor) => editor.chain().focus().insertContent('@').run() },
];

type Translate = (key: string) => string;

/** The items a query keeps: those whose title or subtext contains it, at most 20, in the order shown (grouped). */
export function filterSlashItems(items: readonly SlashItem[], query: string, t: Translate, editor?: Editor): SlashItem[] {
  const needle = query.toLowerCase();
  return items
    .filter((item) => !editor || !item.available || item.available(editor))
    .filter(
      (item) =>
        !needle ||
        t(`commands.${item.key}.title`).toLowerCase().includes(needle) ||
        t(`commands.${item.key}.subtext`).toLowerCase().includes(needle),
    )
    .slice(0, SLASH_LIMIT);
}

/** The kept items as the menu shows them: regrouped, so that the keys walk them top to bottom. */
export function slashMenuItems(items: readonly SlashItem[], query: string, t: Translate, editor?: Editor): SlashItem[] {
  return groupSlashItems(filterSlashItems(items, query, t, editor)).flatMap((section) => section.items);
}

export interface SlashSection {
  group: string;
  items: SlashItem[];
}

/** The items regrouped in the groups' order; items of groups not known come last, in their order. */
export function groupSlashItems(items: readonly SlashItem[]): SlashSection[] {
  const known: readonly string[] = SLASH_GROUPS;
  const order = [...SLASH_GROUPS, ...new Set(items.map((item) => item.group).filter((group) => !known.includes(group)))];
  return order
    .map((group) => ({ group, items: items.filter((item) => item.group === group) }))
    .filter((section) => section.items.length > 0);
}
