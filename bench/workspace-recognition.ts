// Prints paste recognition figures over the recognition test table: the
// median time to recognise one snippet (and to make its draft), over many
// rounds of every snippet.
import { recognizeServices } from '../web/workspace/recognition/pasteRecognition';
import { toDraft } from '../web/workspace/recognition/recognitionDraft';
import { recognize } from '../web/workspace/recognition/recognize';
import { NOT_CONFIGURATION, RECOGNITION_CASES } from '../web/workspace/recognition/testing/snippets';
import { median, printRow } from './stats';

const ROUNDS = 200;
const WARM_UP_ROUNDS = 20;

const LABEL_WIDTH = 64;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
}

const snippets = [...RECOGNITION_CASES.map((entry) => entry.text), ...NOT_CONFIGURATION.map(([, text]) => text)];

function timeRounds(run: (text: string) => void, rounds: number): number[] {
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    for (const text of snippets) {
      const start = performance.now();
      run(text);
      times.push(performance.now() - start);
    }
  }
  return times;
}

const recognizeOnly = (text: string) => void recognize(text, 'en-US');
const recognizeAndDraft = (text: string) => {
  const result = recognize(text, 'en-US');
  if (result) toDraft(result, result.suggestedType, 'en-US');
};

timeRounds(recognizeAndDraft, WARM_UP_ROUNDS);
const recognition = timeRounds(recognizeOnly, ROUNDS);
const withDraft = timeRounds(recognizeAndDraft, ROUNDS);
report(`paste recognition, ${snippets.length} snippets × ${ROUNDS}: median per snippet`, `${median(recognition).toFixed(3)} ms`);
report('paste recognition: 95th percentile per snippet', `${[...recognition].sort((a, b) => a - b)[Math.floor(recognition.length * 0.95)]!.toFixed(3)} ms`);
report('paste recognition and its draft: median per snippet', `${median(withDraft).toFixed(3)} ms`);

// What the paste drawer does with a paste: the recognition, its draft and the services it holds.
const pasteDrawer = (text: string) => {
  recognizeAndDraft(text);
  recognizeServices(text, 'en-US');
};
const drawer = timeRounds(pasteDrawer, ROUNDS);
report('paste drawer (recognition, draft, services): median per snippet', `${median(drawer).toFixed(3)} ms`);

// A long .env: 50 services of five keys each.
const longEnv = Array.from({ length: 50 }, (_, service) =>
  ['HOST=h', 'PORT=5432', 'USER=u', 'PASSWORD=p', 'NAME=n'].map((pair) => `SERVICE${service}_${pair}${service}`).join('\n'),
).join('\n');
const long: number[] = [];
for (let round = 0; round < 20; round++) {
  const start = performance.now();
  pasteDrawer(longEnv);
  long.push(performance.now() - start);
}
report('paste drawer, a .env of 250 lines and 50 services: median', `${median(long).toFixed(1)} ms`);
