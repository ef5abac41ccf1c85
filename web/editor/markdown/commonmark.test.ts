// @vitest-environment happy-dom
// The CommonMark examples through import and export: none fails, and every
// export reads back as a document whose export is the same, so a document
// settles after one trip (the share that round-trips at once, per section,
// is what bench/markdown-fidelity.ts prints).
import { describe, expect, it } from 'vitest';
import { editorSchema } from '../schemaExtensions';
import { commonMarkExamples } from './commonmark';
import { roundTrip } from './markdownFidelity';

describe('the CommonMark examples', () => {
  const examples = commonMarkExamples();

  it('import as documents of the schema, export, and settle after one trip', () => {
    // Every example of the package, not an extraction gone wrong.
    expect(examples.length).toBeGreaterThan(600);
    const unsettled: number[] = [];
    for (const example of examples) {
      const trip = roundTrip(example.markdown);
      editorSchema().nodeFromJSON(JSON.parse(trip.imported)).check();
      if (roundTrip(trip.exported).reimported !== trip.reimported) unsettled.push(example.number);
    }
    expect(unsettled).toEqual([]);
  });
});
