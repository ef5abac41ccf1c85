// The page's JavaScript heap as the web view's DevTools give it, and which
// texts in it are still reachable. The snapshot is taken after a full
// collection; a text counts only when a chain of strong references from the
// roots leads to it: weak references and the engine's own tables of strings
// keep nothing alive.
import type { DesktopApp } from './desktopApp';

interface HeapSnapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[]]; edge_fields: string[]; edge_types: [string[]] } };
  nodes: number[];
  edges: number[];
  strings: string[];
}

/** Tables of every string the engine knows, whether anything uses it or not. */
const STRING_TABLES = new Set(['(External strings)', '(Internalized strings)']);

async function takeHeapSnapshot(app: DesktopApp): Promise<HeapSnapshot> {
  const { HeapProfiler } = app.client;
  let text = '';
  const stopCollecting = HeapProfiler.addHeapSnapshotChunk(({ chunk }) => (text += chunk));
  try {
    await HeapProfiler.enable();
    await HeapProfiler.collectGarbage();
    await HeapProfiler.takeHeapSnapshot({ reportProgress: false });
  } finally {
    stopCollecting();
  }
  return JSON.parse(text) as HeapSnapshot;
}

/** Those of `texts` that a string reachable in the page's heap contains. */
export async function reachableTexts(app: DesktopApp, texts: string[]): Promise<string[]> {
  const { snapshot, nodes, edges, strings } = await takeHeapSnapshot(app);
  const { node_fields, node_types, edge_fields, edge_types } = snapshot.meta;
  const [nodeWidth, edgeWidth] = [node_fields.length, edge_fields.length];
  const [typeField, nameField, edgeCountField] = ['type', 'name', 'edge_count'].map((field) => node_fields.indexOf(field));
  const [edgeTypeField, toField] = ['type', 'to_node'].map((field) => edge_fields.indexOf(field));
  const nodeCount = nodes.length / nodeWidth;
  const firstEdge = new Uint32Array(nodeCount + 1);
  for (let node = 0; node < nodeCount; node++) firstEdge[node + 1] = firstEdge[node]! + nodes[node * nodeWidth + edgeCountField!]! * edgeWidth;

  const found = new Set<string>();
  const seen = new Uint8Array(nodeCount);
  const queue = [0];
  seen[0] = 1;
  for (let next = 0; next < queue.length; next++) {
    const node = queue[next]!;
    const name = strings[nodes[node * nodeWidth + nameField!]!]!;
    if (node_types[0][nodes[node * nodeWidth + typeField!]!]!.includes('string')) {
      for (const text of texts) if (name.includes(text)) found.add(text);
    }
    if (STRING_TABLES.has(name)) continue;
    for (let edge = firstEdge[node]!; edge < firstEdge[node + 1]!; edge += edgeWidth) {
      const edgeType = edge_types[0][edges[edge + edgeTypeField!]!];
      if (edgeType === 'weak' || edgeType === 'shortcut') continue;
      const to = edges[edge + toField!]! / nodeWidth;
      if (!seen[to]) {
        seen[to] = 1;
        queue.push(to);
      }
    }
  }
  return texts.filter((text) => found.has(text));
}
