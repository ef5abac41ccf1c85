// Three-way line merge of a 10,000-line document edited on two devices:
// a few scattered edits on each side (the usual case) and many (one line in
// twenty changed on each side).
import { threeWayMerge } from '../web/sync/lineMerge';
import { median } from './stats';

const LINES = 10_000;
const RUNS = 15;
const TARGET_MS = 50;

const base = Array.from({ length: LINES }, (_, index) => `Line ${index}: some note text that a person wrote\n`);

// Changes every `step`-th line starting at `offset`, so the two sides never touch the same line.
function edited(step: number, offset: number, side: string): string {
  return base.map((line, index) => (index % step === offset ? `${side} edit of line ${index}\n` : line)).join('');
}

const baseText = base.join('');
const CASES = [
  { label: '20 edited lines per side', local: edited(500, 0, 'local'), remote: edited(500, 250, 'remote') },
  { label: '500 edited lines per side', local: edited(20, 0, 'local'), remote: edited(20, 10, 'remote') },
];

console.log(`Three-way line merge of a ${LINES.toLocaleString('en')}-line document, median of ${RUNS} runs (wall clock)`);
for (const { label, local, remote } of CASES) {
  const result = threeWayMerge(baseText, local, remote);
  if (result.conflict) throw new Error(`${label}: unexpected conflict`);
  const times: number[] = [];
  const cpuTimes: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    threeWayMerge(baseText, local, remote);
    const cpu = process.cpuUsage(cpuStart);
    times.push(performance.now() - start);
    cpuTimes.push((cpu.user + cpu.system) / 1000);
  }
  const ms = median(times);
  // CPU time shows the merge's own cost when other work shares the machine.
  console.log(
    `  ${label.padEnd(28)} ${ms.toFixed(1).padStart(7)} ms (CPU ${median(cpuTimes).toFixed(1)} ms)` +
      `  target <= ${TARGET_MS} ms: ${ms <= TARGET_MS ? 'met' : 'NOT met'}`,
  );
}
