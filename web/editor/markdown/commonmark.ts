// The CommonMark specification's examples, as the fidelity corpus reads them
// (the specification writes a tab as "→").
import spec from 'commonmark-spec';

export interface CommonMarkExample {
  number: number;
  section: string;
  markdown: string;
}

export function commonMarkExamples(): CommonMarkExample[] {
  return spec.tests.map(({ number, section, markdown }) => ({
    number,
    section,
    markdown: markdown.replace(/→/g, '\t'),
  }));
}
