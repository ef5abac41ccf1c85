// A seeded model of several devices working on one vault: random edits,
// new documents (some showing images, new or another document's) and
// folders, renames, moves, trash and purges, workspace
// changes, syncs in random order, sync switched off and on, crashes (the
// bridge killed, during a flush or between steps) and transfer faults. Then
// every device syncs until all is quiet, and the invariants are checked:
//   - every device shows the same tree, the same documents with the same
//     texts, and the same workspace;
//   - no acknowledged edit is lost: each device's latest text of its own line
//     of every shared document is there, and every document still has its
//     owner's latest text;
//   - no purged document comes back, and its files left the bucket;
//   - every image a document shows opens on every device, and one that only
//     purged documents showed is in no vault and not in the bucket;
//   - every node is reachable from the top, and every document has a node.
// Edits are laid out so that they never conflict (each device writes its own
// line, only the owner edits or purges a document of its own, workspace
// records are changed by their creator), so anything missing is a loss.
import { seededRandom } from '../../web/runtime/testing/seededRandom';
import { testItem } from '../../web/workspace/testing/workspaceFactories';
import type { Fault, FaultProxy } from '../s3/faultProxy';
import type { DeviceSnapshot } from './deviceProtocol';
import type { Device } from './devices';

export interface ModelOptions {
  seed: number;
  steps: number;
  devices: Device[];
  proxies: FaultProxy[];
  /** Kill bridges during and between steps. */
  crashes: boolean;
}

interface Item {
  id: string;
  name: string;
  createdAt: number;
}

/** What the model knows must hold at the end. */
interface Expected {
  /** Shared documents: each device's latest line, by document. */
  sharedLines: Map<string, Map<string, string>>;
  /** Documents of one owner: their latest text, who owns them, and the images they show. */
  owned: Map<string, { owner: number; text: string; images: string[] }>;
  /** Attachments by id: the bytes they hold, as text. */
  images: Map<string, string>;
  purged: Set<string>;
  /** Workspace items by device: id to latest name. */
  items: Map<number, Map<string, Item>>;
  folders: Map<string, string>;
}

const NAMES = ['A', 'B', 'C', 'D'];

function sharedText(lines: Map<string, string>, devices: number): string {
  return Array.from({ length: devices }, (_, i) => `${NAMES[i]}: ${lines.get(NAMES[i]!) ?? 'nothing yet'}`).join('\n\n') + '\n';
}

function workspaceOf(items: Item[]) {
  return {
    schemaVersion: 3,
    projects: [],
    personalItems: items.map((item) =>
      testItem(item.id, 'account', { name: item.name, templateId: 'account', createdAt: item.createdAt, updatedAt: item.createdAt }),
    ),
    projectItems: {},
    projectDocumentLinks: [],
    customTemplates: [],
  } as never;
}

const faults: Fault[] = [
  { kind: 'drop' },
  { kind: 'status', status: 500, code: 'InternalError' },
  { kind: 'status', status: 503, code: 'SlowDown' },
  { kind: 'reset' },
];

/** Runs the model; throws with the seed and what differs when an invariant fails. */
export async function runSyncModel(options: ModelOptions): Promise<void> {
  const { devices, proxies, seed } = options;
  const below = seededRandom(seed);
  /** A number in [0, 1): how the steps below choose. */
  const random = () => below(1_000_000) / 1_000_000;
  const pick = <T>(items: readonly T[]) => items[below(items.length)]!;
  const trail: string[] = [];
  const fail = (message: string): never => {
    throw new Error(`sync model, seed ${seed}: ${message}\nsteps:\n${trail.join('\n')}`);
  };

  const expected: Expected = { sharedLines: new Map(), owned: new Map(), images: new Map(), purged: new Set(), items: new Map(), folders: new Map() };
  const shown = (images: readonly string[]) => images.map((image) => `<img src="zarel-attachment:${image}">`).join('');
  const trashed = new Set<string>();
  const syncOff = new Set<number>();
  let made = 0;

  // A shared document every device writes its own line of, made by the first device.
  for (const shared of ['shared-1', 'shared-2']) {
    expected.sharedLines.set(shared, new Map());
    await devices[0]!.write(shared, sharedText(new Map(), devices.length), shared);
  }
  await devices[0]!.flush();
  for (const device of devices.slice(1)) await device.syncNow();

  const tolerate = async (work: Promise<unknown>) => {
    try {
      await work;
    } catch {
      // A fault or a crash may fail a sync; the next one picks it up.
    }
  };

  for (let step = 0; step < options.steps; step++) {
    const index = below(devices.length);
    const device = devices[index]!;
    const me = NAMES[index]!;
    const choice = random();
    if (choice < 0.2) {
      const doc = pick([...expected.sharedLines.keys()]);
      const lines = expected.sharedLines.get(doc)!;
      lines.set(me, `edit ${step}`);
      trail.push(`${me} edits its line of ${doc}`);
      await device.call('editPart', { id: doc, prefix: `${me}: `, text: `edit ${step}` });
    } else if (choice < 0.3) {
      const id = `doc-${++made}-${me}`;
      const images: string[] = [];
      if (random() < 0.5) {
        const bytes = `image of ${id}`;
        const image = await device.call('addAttachment', { text: bytes });
        expected.images.set(image, bytes);
        images.push(image);
      }
      // Another document's image, as this device holds it: pasted while its document may be purged elsewhere.
      const held = [...expected.owned].filter(([other]) => !expected.purged.has(other)).flatMap(([, doc]) => doc.images);
      if (held.length > 0 && random() < 0.5) {
        const image = pick(held);
        if ((await device.call('readAttachment', { id: image })) !== null && !images.includes(image)) images.push(image);
      }
      const text = `${id} made at step ${step}\n${shown(images)}`;
      expected.owned.set(id, { owner: index, text, images });
      trail.push(`${me} makes ${id}${images.length > 0 ? ` showing ${images.join(', ')}` : ''}`);
      await device.write(id, text, id);
    } else if (choice < 0.38) {
      const mine = [...expected.owned].filter(([id, doc]) => doc.owner === index && !expected.purged.has(id));
      if (mine.length === 0) continue;
      const [id, doc] = pick(mine);
      doc.text = `${id} edited at step ${step}\n${shown(doc.images)}`;
      trail.push(`${me} edits ${id}`);
      await device.write(id, doc.text);
    } else if (choice < 0.44) {
      const mine = [...expected.owned].filter(([id, doc]) => doc.owner === index && !expected.purged.has(id));
      if (mine.length === 0) continue;
      const [id] = pick(mine);
      if (trashed.has(id) || random() < 0.4) {
        expected.purged.add(id);
        trail.push(`${me} purges ${id}`);
        await device.call('purge', { id });
      } else {
        trashed.add(id);
        trail.push(`${me} moves ${id} to the trash`);
        await device.call('trash', { id });
      }
    } else if (choice < 0.5) {
      const id = `folder-${++made}-${me}`;
      expected.folders.set(id, id);
      trail.push(`${me} makes folder ${id}`);
      await device.call('makeFolder', { id, name: id });
    } else if (choice < 0.56) {
      const nodes = (await device.snapshot()).nodes.filter((node) => node.parentId !== undefined && node.parentId !== 'root_trash');
      if (nodes.length === 0) continue;
      const node = pick(nodes);
      trail.push(`${me} renames ${node.id}`);
      await device.call('rename', { id: node.id, name: `${node.id} r${step}` });
    } else if (choice < 0.62) {
      const snapshot = await device.snapshot();
      const folders = snapshot.nodes.filter((node) => node.type === 'folder' && node.id !== 'root_trash' && node.parentId !== 'root_trash');
      const movable = snapshot.nodes.filter((node) => node.parentId !== undefined && node.parentId !== 'root_trash');
      if (folders.length === 0 || movable.length === 0) continue;
      const node = pick(movable);
      const target = pick(folders);
      if (target.id === node.id) continue;
      trail.push(`${me} moves ${node.id} into ${target.id}`);
      await device.call('move', { id: node.id, parentId: target.id });
    } else if (choice < 0.7) {
      const items = expected.items.get(index) ?? new Map<string, Item>();
      expected.items.set(index, items);
      if (items.size > 0 && random() < 0.5) {
        const item = pick([...items.values()]);
        item.name = `${item.id} n${step}`;
        trail.push(`${me} renames item ${item.id}`);
      } else {
        const id = `item-${++made}-${me}`;
        items.set(id, { id, name: id, createdAt: made });
        trail.push(`${me} adds item ${id}`);
      }
      // A device writes its workspace as it holds it, with its own records changed.
      const held = ((await device.call('readWorkspace', {})) as { personalItems?: Item[] } | null)?.personalItems ?? [];
      const byId = new Map(held.map((item) => [item.id, { id: item.id, name: item.name, createdAt: item.createdAt }]));
      for (const item of items.values()) byId.set(item.id, { ...item });
      await device.call('writeWorkspace', { data: workspaceOf([...byId.values()]) });
    } else if (choice < 0.8) {
      trail.push(`${me} flushes`);
      await tolerate(device.flush());
    } else if (choice < 0.88) {
      trail.push(`${me} syncs`);
      await tolerate(device.syncNow());
    } else if (choice < 0.92) {
      const off = !syncOff.has(index);
      if (off) syncOff.add(index);
      else syncOff.delete(index);
      trail.push(`${me} switches sync ${off ? 'off' : 'on'}`);
      await device.setSyncEnabled(!off);
    } else if (choice < 0.96) {
      const fault = pick(faults);
      proxies[index]!.script(Array.from({ length: 1 + below(6) }, () => fault));
      trail.push(`${me} meets ${fault.kind} faults, then flushes`);
      await tolerate(device.flush());
      proxies[index]!.script([]);
    } else if (options.crashes) {
      if (random() < 0.5) {
        trail.push(`${me} crashes during a flush`);
        await device.call('crashDuringFlush', { afterMs: below(60) });
      } else {
        trail.push(`${me} crashes`);
        await device.call('crash', {});
      }
      await device.call('restart', {});
      if (syncOff.has(index)) await device.setSyncEnabled(false);
    }
  }

  // Every device on, no faults, syncing until quiet.
  for (const [index, device] of devices.entries()) {
    proxies[index]!.script([]);
    proxies[index]!.fault = { kind: 'pass' };
    if (syncOff.has(index)) await device.setSyncEnabled(true);
  }
  let snapshots: DeviceSnapshot[] = [];
  const summary = (snapshot: DeviceSnapshot) =>
    JSON.stringify([
      snapshot.nodes.map((node) => [node.id, node.path, node.parentId ?? null]),
      Object.entries(snapshot.docs)
        .map(([id, entry]) => [id, entry.revisionId])
        .sort(),
    ]);
  const workspaceItems = async (device: Device) =>
    JSON.stringify((((await device.call('readWorkspace', {})) as { personalItems?: Item[] } | null)?.personalItems ?? []).map((item) => [item.id, item.name]).sort());
  const assetFiles = (device: Device) => device.call('listVaultFiles', { under: 'assets' }).then((files) => files.join());
  for (let round = 0; round < 6; round++) {
    for (const device of devices) await tolerate(device.syncNow());
    snapshots = await Promise.all(devices.map((device) => device.snapshot()));
    const workspaces = await Promise.all(devices.map(workspaceItems));
    const held = await Promise.all(devices.map(assetFiles));
    const same = (values: string[]) => values.every((value) => value === values[0]);
    if (snapshots.every((snapshot) => summary(snapshot) === summary(snapshots[0]!)) && same(workspaces) && same(held)) break;
  }
  const first = snapshots[0]!;
  const errors = (snapshot: DeviceSnapshot) =>
    JSON.stringify(Object.entries(snapshot.status).filter(([, status]) => status.state === 'error').map(([path, status]) => [path, status.lastError]));
  for (const [i, snapshot] of snapshots.entries()) {
    if (summary(snapshot) !== summary(first)) {
      const docs = (shot: DeviceSnapshot) => JSON.stringify(Object.entries(shot.docs).map(([id, entry]) => [id, entry.revisionId, entry.syncBase?.revisionId ?? null]).sort());
      const conflicts = snapshots.map((shot, d) => `${NAMES[d]}: ${JSON.stringify(shot.conflicts)}`).join('\n');
      const histories: string[] = [];
      for (const docId of new Set(snapshots.flatMap((shot) => shot.conflicts.map((c) => c.docId)))) {
        for (const revision of await devices[0]!.call('history', { id: docId }).catch(() => [])) {
          const text = await devices[0]!.call('readRevision', { id: docId, revision: revision.revision }).catch(() => '?');
          histories.push(`${docId} ${revision.revision} ${JSON.stringify(text)}`);
        }
        for (const shot of snapshots) {
          const entry = shot.docs[docId];
          histories.push(`${docId} entry ${entry?.revisionId} parent ${entry?.parentRevisionId} base ${JSON.stringify(entry?.syncBase)}`);
        }
      }
      fail(`device ${NAMES[i]} differs from A:\n${summary(snapshot)}\n${summary(first)}\ndocuments (id, revision, agreed): ${snapshots.map(docs).join('\n')}\nerrors: ${snapshots.map(errors).join(' | ')}\nconflicts:\n${conflicts}\nhistory:\n${histories.join('\n')}`);
    }
    if (snapshot.conflicts.length > 0) {
      const described = snapshot.conflicts.map((c) => [c.docId, c.reason, c.record?.versions ?? [c.localContent, c.remoteContent]]);
      fail(`device ${NAMES[i]} has conflicts: ${JSON.stringify(described)}`);
    }
  }

  for (const [d, device] of devices.entries()) {
    for (const [doc, lines] of expected.sharedLines) {
      const text = await device.read(doc);
      for (const [name, line] of lines) {
        if (text.includes(`${name}: ${line}`)) continue;
        const history: string[] = [];
        for (const revision of await device.call('history', { id: doc }).catch(() => [])) {
          history.push(`${revision.revision} ${JSON.stringify(await device.call('readRevision', { id: doc, revision: revision.revision }).catch(() => '?'))}`);
        }
        fail(`${doc} lost ${name}'s "${line}" on ${NAMES[d]}:\n${text}\nrevisions in the bucket, newest first:\n${history.join('\n')}`);
      }
    }
    for (const [id, doc] of expected.owned) {
      if (expected.purged.has(id)) continue;
      const text = await device.read(id);
      if (text !== doc.text) fail(`${id} holds ${JSON.stringify(text)} instead of ${JSON.stringify(doc.text)} on ${NAMES[d]}`);
    }
    const workspace = ((await device.call('readWorkspace', {})) as { personalItems?: Item[] } | null)?.personalItems ?? [];
    const names = new Map(workspace.map((item) => [item.id, item.name]));
    for (const items of expected.items.values()) {
      for (const item of items.values()) if (names.get(item.id) !== item.name) fail(`item ${item.id} is ${names.get(item.id)} instead of ${item.name} on ${NAMES[d]}`);
    }
  }
  for (const id of expected.purged) if (first.docs[id]) fail(`purged ${id} came back`);
  const ids = new Map(first.nodes.map((node) => [node.id, node]));
  for (const node of first.nodes) {
    const seen = new Set<string>();
    for (let parent = node.parentId; parent !== undefined; parent = ids.get(parent)?.parentId) {
      if (!ids.has(parent) || seen.has(parent)) fail(`${node.id} is unreachable`);
      seen.add(parent);
    }
  }
  for (const id of Object.keys(first.docs)) if (!ids.has(id)) fail(`document ${id} has no node`);
  for (const id of expected.folders.keys()) if (!ids.has(id)) fail(`folder ${id} was lost`);
  const keys = await devices[0]!.call('listKeys', { under: '' });
  for (const id of expected.purged) {
    if (keys.some((key) => key.endsWith(`/docs/d_${id}.enc`) || key.endsWith(`/trash/d_${id}.enc`))) fail(`files of purged ${id} are still in the bucket`);
  }
  const shownNow = new Set([...expected.owned].filter(([id]) => !expected.purged.has(id)).flatMap(([, doc]) => doc.images));
  for (const [i, device] of devices.entries()) {
    const files = await device.call('listVaultFiles', { under: 'assets' });
    for (const [image, bytes] of expected.images) {
      if (shownNow.has(image)) {
        const read = await device.call('readAttachment', { id: image });
        if (read !== bytes) fail(`image ${image} is ${JSON.stringify(read)} on device ${NAMES[i]}`);
      } else if (files.includes(`assets/a_${image}.enc`)) fail(`image ${image} of purged documents only is still in the vault of device ${NAMES[i]}`);
    }
  }
  for (const image of expected.images.keys()) {
    if (!shownNow.has(image) && keys.some((key) => key.endsWith(`/assets/a_${image}.enc`))) fail(`image ${image} of purged documents only is still in the bucket`);
  }
}
