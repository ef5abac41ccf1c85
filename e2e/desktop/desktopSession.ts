// What a test file of the desktop app shares: a vault workspace, one virtual
// display started before its first test, and, after its last, the app it
// launched last stopped and the display closed.
import { afterAll, beforeAll } from 'vitest';
import { type DesktopApp, type LaunchOptions, VirtualDisplay } from './desktopApp';
import { prepareVaultWorkspace, type VaultWorkspace } from './vaultWorkspace';

export interface DesktopSession {
  workspace: VaultWorkspace;
  display(): VirtualDisplay;
  /** Launches on the display the app of `workspace`, or of another one. */
  launch(of?: VaultWorkspace, options?: LaunchOptions): Promise<DesktopApp>;
}

export function useDesktopSession(vaultName: string): DesktopSession {
  const workspace = prepareVaultWorkspace(vaultName);
  let display: VirtualDisplay | undefined;
  let launched: DesktopApp | undefined;

  beforeAll(async () => {
    display = await VirtualDisplay.start();
  });

  afterAll(async () => {
    await launched?.stop();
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
      launched = await of.launch(started(), options);
      return launched;
    },
  };
}
