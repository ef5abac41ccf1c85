// Prints, per section of the CommonMark examples, how many of them
// round-trip through the editor's Markdown import and export: the
// text imported, exported and imported again gives the same document.
import { Window } from 'happy-dom';
import { printRow } from './stats';

const window = new Window();
Object.assign(globalThis, { window, document: window.document, DOMParser: window.DOMParser, Node: window.Node, navigator: window.navigator });

const { commonMarkExamples } = await import('../web/editor/markdown/commonmark');
const { fidelityBySection } = await import('../web/editor/markdown/markdownFidelity');

const sections = fidelityBySection(commonMarkExamples());
let examples = 0;
let roundTrips = 0;
console.log('CommonMark examples that round-trip (import, export, import give the same document)');
for (const section of sections) {
  examples += section.examples;
  roundTrips += section.roundTrips;
  printRow(section.section, `${section.roundTrips}/${section.examples}  ${((100 * section.roundTrips) / section.examples).toFixed(1)} %`, 44);
}
printRow('all sections', `${roundTrips}/${examples}  ${((100 * roundTrips) / examples).toFixed(1)} %`, 44);
await window.happyDOM.close();
