// What a test file of the desktop app shares: a vault workspace, one virtual
// display started before its first test, and, after its last, the app it
// launched stopped and the display closed. A failed test leaves what the
// app last said and showed behind, for whoever reads the run's log.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { artifactsDir, type DesktopApp, type LaunchOptions, VirtualDisplay } from './desktopApp';
import { prepareVaultWorkspace, type VaultWorkspace } from './vaultWorkspace';

export interface DesktopSession {
  workspace: VaultWorkspace;
  display(): VirtualDisplay;
  /** Launches on the display the app of `workspace`, or of another one. */
  launch(of?: VaultWorkspace, options?: LaunchOptions): Promise<DesktopApp>;
  /** Stops an app it launched, which then leaves no trace of a later failure. */
  stop(app: DesktopApp): Promise<void>;
  /** Stops every app it launched. */
  stopAll(): Promise<void>;
}

export function useDesktopSession(vaultName: string): DesktopSession {
  const workspace = prepareVaultWorkspace(vaultName);
  let display: VirtualDisplay | undefined;
  const launched: DesktopApp[] = [];

  beforeAll(async () => {
    display = await VirtualDisplay.start();
  });

  useFailureTraces(() => launched);

  afterAll(async () => {
    await Promise.all(launched.map((app) => app.stop()));
    display?.stop();
  });

  const started = () => {
    if (!display) throw new Error('The virtual display has not started');
    return display;
  };

  return {
    workspace,
    display: started,
    async launch(of = workspace, options) {
      const app = await of.launch(started(), options);
      launched.push(app);
      return app;
    },
    async stop(app) {
      if (launched.includes(app)) launched.splice(launched.indexOf(app), 1);
      await app.stop();
    },
    async stopAll() {
      await Promise.all(launched.splice(0).map((app) => app.stop()));
    },
  };
}

const TRACE_LINES = 40;
const SCREENSHOT_WAIT_MS = 5_000;

/** After each failed test, what the apps said and showed, kept next to the artifacts. */
export function useFailureTraces(apps: () => DesktopApp[]): void {
  afterEach(async ({ task }) => {
    if (task.result?.state !== 'fail') return;
    const launched = apps();
    for (const [index, app] of launched.entries()) await keepFailureTrace(app, launched.length > 1 ? `${task.name} ${index + 1}` : task.name);
  });
}

/** The app's error stream and page console next to the artifacts, their last lines in the run's log. */
async function keepFailureTrace(app: DesktopApp, testName: string): Promise<void> {
  const base = join(artifactsDir, `failed-${testName.replace(/[^a-z0-9]+/gi, '-').slice(-80)}`);
  const trace = `--- app stderr ---\n${app.stderr}\n--- page console ---\n${app.console.join('\n')}\n`;
  writeFileSync(`${base}.log`, trace);
  // A page stuck in a loop never answers.
  await Promise.race([app.pageScreenshot(`${base}.png`), new Promise((done) => setTimeout(done, SCREENSHOT_WAIT_MS))]).catch(() => undefined);
  const tail = (text: string) => text.split('\n').slice(-TRACE_LINES).join('\n');
  console.error(`${testName}: the app's last words (all in ${base}.log)\n${tail(app.stderr)}\n--- page console ---\n${tail(app.console.join('\n'))}`);
}
