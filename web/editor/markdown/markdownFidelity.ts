// How well documents survive Markdown: a text imported, exported and imported
// again round-trips when both imports give the same document.
import { serializeContent } from '../contentString';
import { docToMarkdown } from './markdownExport';
import { markdownToDoc } from './markdownImport';

export interface RoundTrip {
  /** The document the text imports as, and the one its export imports as, as content strings. */
  imported: string;
  reimported: string;
  exported: string;
  /** The export of the re-imported document. */
  reexported: string;
}

export function roundTrip(markdown: string): RoundTrip {
  const first = markdownToDoc(markdown);
  const exported = docToMarkdown(first.toJSON());
  const second = markdownToDoc(exported);
  return { imported: serializeContent(first), reimported: serializeContent(second), exported, reexported: docToMarkdown(second.toJSON()) };
}

export interface SectionFidelity {
  section: string;
  examples: number;
  roundTrips: number;
}

/** Per section of a corpus, how many of its examples round-trip; sections in their first order. */
export function fidelityBySection(examples: readonly { markdown: string; section: string }[]): SectionFidelity[] {
  const sections = new Map<string, SectionFidelity>();
  for (const { markdown, section } of examples) {
    const entry = sections.get(section) ?? { section, examples: 0, roundTrips: 0 };
    const trip = roundTrip(markdown);
    entry.examples += 1;
    if (trip.imported === trip.reimported) entry.roundTrips += 1;
    sections.set(section, entry);
  }
  return [...sections.values()];
}
