// The CommonMark examples, as the fidelity corpus reads them: the package
// writes each tab as "→", given back here as a real tab.
import examples from 'commonmark-spec';

export interface CommonMarkExample {
  number: number;
  section: string;
  markdown: string;
}

export function commonMarkExamples(): CommonMarkExample[] {
  return examples.tests.map(({ number, section, markdown }) => ({
    number,
    section,
    markdown: markdown.replace(/→/g, '\t'),
  }));
}
