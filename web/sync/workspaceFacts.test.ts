import { describe, expect, it } from 'vitest';
import { seededRandom } from '../runtime/testing/seededRandom';
import { emptyWorkspaceData, type Project, type WorkspaceData, type WorkspaceItem } from '../workspace/model/types';
import { testItem } from '../workspace/testing/workspaceFactories';
import type { Stamp } from './stamps';
import {
  diffWorkspace,
  emptyWorkspaceFacts,
  highestWorkspaceTime,
  joinWorkspaceFacts,
  materialiseWorkspace,
  readWorkspaceFacts,
  resolveRecord,
  workspaceFactsBy,
  type WorkspaceFacts,
} from './workspaceFacts';

function project(id: string, name = id, createdAt = 1): Project {
  return { id, name, affiliation: '', projectType: 'personal', tags: [], description: '', archived: false, createdAt, updatedAt: createdAt };
}

function item(id: string, projectId: string | null, name = id, createdAt = 1): WorkspaceItem {
  const workspaceId = projectId ? `project:${projectId}` : 'personal';
  return testItem(id, 'account', { name, templateId: 'account', workspaceId, projectId, createdAt, updatedAt: createdAt });
}

/** A device: the facts it knows and the workspace it shows; `change` edits the workspace and records it. */
class Device {
  facts: WorkspaceFacts = emptyWorkspaceFacts();
  shown: WorkspaceData = emptyWorkspaceData();
  private time = 0;

  constructor(readonly id: string) {}

  stamp(): Stamp {
    this.time = Math.max(this.time, highestWorkspaceTime(this.facts)) + 1;
    return [this.time, this.id];
  }

  change(edit: (data: WorkspaceData) => void): void {
    const next = structuredClone(this.shown);
    edit(next);
    this.facts = joinWorkspaceFacts(this.facts, diffWorkspace(this.facts, this.shown, next, this.id, this.stamp()));
    this.shown = materialiseWorkspace(this.facts, null).data;
  }

  /** What another device published reaches this one, through a stored record. */
  receive(other: Device): void {
    const published = readWorkspaceFacts(JSON.parse(JSON.stringify(workspaceFactsBy(other.facts, other.id))));
    this.facts = joinWorkspaceFacts(this.facts, published);
    this.shown = materialiseWorkspace(this.facts, null).data;
  }

  get conflicts() {
    return materialiseWorkspace(this.facts, null).conflicts;
  }
}

function pair(): [Device, Device] {
  const a = new Device('A');
  const b = new Device('B');
  a.change((data) => {
    data.projects.push(project('p1'));
    data.projectItems.p1 = [item('i1', 'p1'), item('i2', 'p1')];
    data.personalItems.push(item('mine', null));
  });
  b.receive(a);
  return [a, b];
}

const rename = (id: string, name: string) => (data: WorkspaceData) => {
  for (const list of [data.personalItems, ...Object.values(data.projectItems)]) {
    for (const entry of list) if (entry.id === id) entry.name = name;
  }
};

const names = (data: WorkspaceData) =>
  [...data.personalItems, ...Object.values(data.projectItems).flat()].map((entry) => entry.name).sort();

describe('workspace facts', () => {
  it('a device that only received the facts shows the same workspace', () => {
    const [a, b] = pair();
    expect(b.shown).toEqual(a.shown);
    expect(b.shown.projectItems.p1!.map((entry) => entry.id)).toEqual(['i1', 'i2']);
  });

  it('different records changed on each device are all kept, without a conflict', () => {
    const [a, b] = pair();
    a.change(rename('i1', 'i1 by A'));
    b.change(rename('i2', 'i2 by B'));
    b.change((data) => data.customTemplates.push({ id: 'custom-t', source: 'custom', createdAt: 2, updatedAt: 2 } as never));
    a.receive(b);
    b.receive(a);
    expect(a.shown).toEqual(b.shown);
    expect(names(a.shown)).toEqual(['i1 by A', 'i2 by B', 'mine']);
    expect(a.shown.customTemplates.map((template) => template.id)).toEqual(['custom-t']);
    expect(a.conflicts).toEqual([]);
  });

  it('the same record changed on both is a conflict on both, showing the same version, until one is chosen', () => {
    const [a, b] = pair();
    a.change(rename('i1', 'from A'));
    b.change(rename('i1', 'from B'));
    a.receive(b);
    b.receive(a);
    expect(a.shown).toEqual(b.shown);
    for (const device of [a, b]) {
      expect(device.conflicts).toHaveLength(1);
      expect(device.conflicts[0]!.versions.map((version) => (version.value as { name: string }).name)).toEqual(['from B', 'from A']);
    }
    const chosen = a.conflicts[0]!.versions.find((version) => (version.value as { name: string }).name === 'from A')!;
    a.facts = joinWorkspaceFacts(a.facts, resolveRecord(a.facts, 'item:i1', chosen.value, 'A', a.stamp()));
    b.receive(a);
    a.receive(b);
    for (const device of [a, b]) {
      expect(device.conflicts).toEqual([]);
      expect(names(materialiseWorkspace(device.facts, null).data)).toContain('from A');
    }
  });

  it('a change of a record in conflict settles it, on both', () => {
    const [a, b] = pair();
    a.change(rename('i1', 'from A'));
    b.change(rename('i1', 'from B'));
    a.receive(b);
    a.change(rename('i1', 'edited after seeing both'));
    b.receive(a);
    for (const device of [a, b]) {
      expect(device.conflicts).toEqual([]);
      expect(names(device.shown)).toContain('edited after seeing both');
    }
  });

  it('the same change made on two devices without seeing each other is no conflict', () => {
    const [a, b] = pair();
    a.change(rename('i1', 'same'));
    b.change(rename('i1', 'same'));
    a.receive(b);
    b.receive(a);
    expect(a.conflicts).toEqual([]);
    expect(names(b.shown)).toContain('same');
  });

  it('an edit on one device and a removal on the other is a conflict that shows the edit', () => {
    const [a, b] = pair();
    a.change(rename('mine', 'kept'));
    b.change((data) => {
      data.personalItems = [];
    });
    a.receive(b);
    b.receive(a);
    expect(b.shown.personalItems.map((entry) => entry.name)).toEqual(['kept']);
    expect(b.conflicts.map((conflict) => conflict.key)).toEqual(['item:mine']);
  });

  it('an item added to a project that the other device removed brings the project back', () => {
    const [a, b] = pair();
    a.change((data) => {
      data.projects = [];
      delete data.projectItems.p1;
    });
    b.change((data) => data.projectItems.p1!.push(item('i3', 'p1', 'new', 5)));
    a.receive(b);
    b.receive(a);
    expect(a.shown).toEqual(b.shown);
    expect(a.shown.projects.map((entry) => entry.id)).toEqual(['p1']);
    expect(a.shown.projectItems.p1!.map((entry) => entry.id)).toEqual(['i3']);
  });

  it('an unchanged workspace gives no facts, whatever order its fields are written in', () => {
    const [a] = pair();
    const shuffled = structuredClone(a.shown);
    shuffled.personalItems = shuffled.personalItems.map((entry) => Object.fromEntries(Object.entries(entry).reverse()) as WorkspaceItem);
    expect(diffWorkspace(a.facts, a.shown, shuffled, 'A', [9, 'A'])).toEqual(emptyWorkspaceFacts());
  });

  it('records of a workspace listed before facts were kept come from the list until changed', () => {
    const listed = emptyWorkspaceData();
    listed.personalItems.push(item('old', null, 'Old'));
    expect(names(materialiseWorkspace(emptyWorkspaceFacts(), listed).data)).toEqual(['Old']);
    const next = structuredClone(listed);
    next.personalItems[0]!.name = 'Renamed';
    const facts = diffWorkspace(emptyWorkspaceFacts(), listed, next, 'A', [1, 'A']);
    expect(names(materialiseWorkspace(facts, listed).data)).toEqual(['Renamed']);
  });
});

describe('workspace facts: any order of hearing gives the same workspace', () => {
  const seed = Number(process.env.WORKSPACE_FACTS_SEED ?? Math.floor(Math.random() * 2 ** 32));
  console.log(`workspace facts seed: ${seed} (replay with WORKSPACE_FACTS_SEED=${seed})`);
  const below = seededRandom(seed);
  /** A number in [0, 1): how the steps below choose. */
  const random = () => below(1_000_000) / 1_000_000;
  const pick = <T>(items: T[]) => items[below(items.length)]!;

  it('three devices with random changes and exchanges converge, every item in a shown project or the personal space', () => {
    for (let round = 0; round < 60; round++) {
      const devices = [new Device('A'), new Device('B'), new Device('C')];
      let made = 0;
      for (let step = 0; step < 40; step++) {
        const device = pick(devices);
        if (random() < 0.3) {
          device.receive(pick(devices));
          continue;
        }
        const all = [...device.shown.personalItems, ...Object.values(device.shown.projectItems).flat()];
        const choice = random();
        device.change((data) => {
          if (choice < 0.2) {
            const id = `p${++made}`;
            data.projects.push(project(id, id, step));
            data.projectItems[id] = [];
          } else if (choice < 0.5) {
            const target = data.projects.length > 0 && random() < 0.7 ? pick(data.projects).id : null;
            const entry = item(`i${++made}`, target, `n${made}`, step);
            if (target) data.projectItems[target]!.push(entry);
            else data.personalItems.push(entry);
          } else if (choice < 0.8 && all.length > 0) {
            rename(pick(all).id, `r${step}${device.id}`)(data);
          } else if (choice < 0.9 && all.length > 0) {
            const gone = pick(all).id;
            data.personalItems = data.personalItems.filter((entry) => entry.id !== gone);
            for (const key of Object.keys(data.projectItems)) data.projectItems[key] = data.projectItems[key]!.filter((entry) => entry.id !== gone);
          } else if (data.projects.length > 0) {
            const gone = pick(data.projects).id;
            data.projects = data.projects.filter((entry) => entry.id !== gone);
            delete data.projectItems[gone];
          }
        });
      }
      for (const device of devices) for (const other of devices) device.receive(other);
      for (const device of devices.slice(1)) expect(device.shown, `seed ${seed}, round ${round}`).toEqual(devices[0]!.shown);
      const shown = devices[0]!.shown;
      const projects = new Set(shown.projects.map((entry) => entry.id));
      expect(Object.keys(shown.projectItems).sort(), `seed ${seed}, round ${round}`).toEqual([...projects].sort());
      for (const entry of shown.personalItems) expect(entry.projectId).toBeNull();
    }
  });
});
