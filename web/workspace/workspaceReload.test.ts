// Reloads of the workspace racing the user's changes, over a real vault:
// random edits, reloads started at random moments, changes made while the
// host answers a read, and failed writes. Whatever happens, no change the
// user made is lost from memory or from disk.
//
// Replay a failure with WORKSPACE_RELOAD_SEED=<seed printed by the test>.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { WORKSPACE_DATA_FILE, WORKSPACE_META_FILE } from './storage/workspaceFiles';
import { seededRandom } from '../runtime/testing/seededRandom';
import { openWorkspaceFixture, type WorkspaceFixture } from './testing/workspaceFixture';

const SEED = Number(process.env.WORKSPACE_RELOAD_SEED ?? Math.floor(Math.random() * 2 ** 32));
const ROUNDS = 4;
const OPERATIONS = 30;

describe.skipIf(bridgeMissing)('workspace reloads racing changes', { timeout: 120_000 }, () => {
  let fixture: WorkspaceFixture;

  beforeAll(async () => {
    fixture = await openWorkspaceFixture('reload race password');
  }, 120_000);

  afterAll(async () => {
    vi.restoreAllMocks();
    await fixture?.stop();
  });

  it(`loses no change (seed ${SEED})`, async () => {
    console.log(`workspace reload seed: ${SEED} (replay with WORKSPACE_RELOAD_SEED=${SEED})`);
    const below = seededRandom(SEED);
    /** True once in `times` draws. */
    const oneIn = (times: number) => below(times) === 0;
    for (let round = 1; round <= ROUNDS; round++) {
      const context = `seed ${SEED}, round ${round}`;
      const { workspace } = await fixture.openWorkspace();
      const project = await workspace.addProject(undefined, `Round ${round}`);
      const model: string[] = [];
      let fresh = 0;
      const pending: Promise<unknown>[] = [];
      // A failed write rejects its change's promise; the change stays in memory all the same.
      const track = (work: Promise<unknown>) => pending.push(work.catch(() => undefined));
      const idOf = (name: string) => workspace.workspaceData.projectItems[project.id]?.find((item) => item.name === name)?.id;

      /** One random edit, made in memory at once; its write may land later or fail. */
      function edit(): void {
        const choice = below(3);
        const target = model.length > 0 ? model[below(model.length)] : undefined;
        const id = target === undefined ? undefined : idOf(target);
        if (choice === 0 || id === undefined) {
          const name = `item ${++fresh}`;
          model.push(name);
          track(workspace.addProjectItem(project.id, { type: 'website', name, fields: { url: `https://${fresh}.example` } }));
        } else if (choice === 1) {
          const name = `item ${++fresh}`;
          model[model.indexOf(target!)] = name;
          track(workspace.updateProjectItem(project.id, id, { name }));
        } else {
          model.splice(model.indexOf(target!), 1);
          track(workspace.deleteProjectItem(project.id, id));
        }
      }

      let failWrites = true;
      const readText = runtimeBridge.vault.readText.bind(runtimeBridge.vault);
      const writeText = runtimeBridge.vault.writeText.bind(runtimeBridge.vault);
      const reads = vi.spyOn(runtimeBridge.vault, 'readText').mockImplementation((path) => {
        const answer = readText(path);
        if ((path === WORKSPACE_DATA_FILE || path === WORKSPACE_META_FILE) && oneIn(2)) edit();
        return answer;
      });
      const writes = vi.spyOn(runtimeBridge.vault, 'writeText').mockImplementation((path, text) =>
        failWrites && path === WORKSPACE_DATA_FILE && oneIn(10) ? Promise.reject(new Error('disk full')) : writeText(path, text),
      );
      vi.spyOn(console, 'error').mockImplementation(() => {});

      for (let step = 0; step < OPERATIONS; step++) {
        if (below(10) < 3) track(workspace.reloadFromDisk());
        else edit();
        const pause = below(4);
        if (pause === 1) await Promise.resolve();
        if (pause === 2) await new Promise((resolve) => setTimeout(resolve, below(5)));
      }
      await Promise.all(pending);
      const names = () => workspace.workspaceData.projectItems[project.id]!.map((item) => item.name);
      expect(names(), context).toEqual(model);

      // Once a write lands, disk holds every change as well.
      failWrites = false;
      await workspace.saveProjectSpace();
      await workspace.reloadFromDisk();
      expect(names(), context).toEqual(model);
      reads.mockRestore();
      writes.mockRestore();
      await fixture.relock();
      expect(names(), context).toEqual(model);
    }
  });
});
