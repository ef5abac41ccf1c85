// Registry of operations that must not be interrupted (whole-vault uploads
// and downloads, restores, update installs). While any is registered the app
// blocks navigation, saves and input, and the host refuses to close or quit.
import { computed, reactive } from 'vue';
import { createLogger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';

export type CriticalOperationKind = 'sync' | 'update';

export interface CriticalProgress {
  current?: number;
  total?: number;
  detail?: string;
  percent?: number;
}

export interface CriticalOperation {
  id: number;
  kind: CriticalOperationKind;
  reason: string;
  startedAt: number;
  progress?: CriticalProgress;
}

export interface BeginOptions {
  exclusive?: boolean;
  kind?: CriticalOperationKind;
  progress?: CriticalProgress;
}

export interface EndCriticalOperation {
  (): void;
  update(changes: CriticalProgress): void;
}

export const ANOTHER_OPERATION_RUNNING = 'Another critical operation is already running';

const logger = createLogger('CriticalOperation');

/** Work that must be done before a critical operation's task reads or rewrites the vault. */
export type BeforeCriticalOperation = () => Promise<void>;

export function createCriticalOperationRegistry(publish = publishToHost) {
  const operations = reactive(new Map<number, CriticalOperation>());
  const beforeRun = new Set<BeforeCriticalOperation>();
  let counter = 0;
  let publishing: Promise<void> = Promise.resolve();

  const activeOperation = computed<CriticalOperation | null>(() => {
    let newest: CriticalOperation | null = null;
    for (const operation of operations.values()) newest = operation;
    return newest;
  });
  const isActive = computed(() => operations.size > 0);

  // Sends run one after another so the host sees the changes in order.
  function publishChange(): void {
    const active = isActive.value;
    const reason = activeOperation.value?.reason;
    publishing = publishing.then(() =>
      publish(active, reason).catch((error: unknown) =>
        logger.warn('Failed to publish native critical-operation state', error),
      ),
    );
  }

  function begin(reason: string, options: BeginOptions = {}): EndCriticalOperation | null {
    if (options.exclusive && operations.size > 0) return null;
    const id = ++counter;
    operations.set(id, {
      id,
      kind: options.kind ?? 'sync',
      reason,
      startedAt: Date.now(),
      ...(options.progress ? { progress: { ...options.progress } } : {}),
    });
    publishChange();

    const end = (() => {
      if (!operations.delete(id)) return;
      publishChange();
    }) as EndCriticalOperation;
    end.update = (changes) => {
      const operation = operations.get(id);
      if (operation) operation.progress = { ...operation.progress, ...changes };
    };
    return end;
  }

  /** Registers work `run` awaits before each task (saving the manifest); gives the function that removes it. */
  function onBeforeRun(hook: BeforeCriticalOperation): () => void {
    beforeRun.add(hook);
    return () => beforeRun.delete(hook);
  }

  /**
   * Runs the task as a registered operation. The before-run work comes first,
   * once input and navigation are already blocked; if it fails, the task
   * does not run.
   */
  async function run<T>(
    reason: string,
    task: (end: EndCriticalOperation) => Promise<T>,
    options: BeginOptions = {},
  ): Promise<T> {
    const end = begin(reason, options);
    if (!end) throw new Error(ANOTHER_OPERATION_RUNNING);
    try {
      for (const hook of [...beforeRun]) await hook();
      return await task(end);
    } finally {
      end();
    }
  }

  /** Resolves once every change so far has reached the host (or failed to). */
  function published(): Promise<void> {
    return publishing;
  }

  return { operations, activeOperation, isActive, begin, run, onBeforeRun, published };
}

async function publishToHost(active: boolean, reason: string | undefined): Promise<void> {
  if (!runtimeBridge.runtime.hasNativeHost) return;
  await runtimeBridge.window.setCriticalOperationActive(active, reason ?? null);
}

export type CriticalOperationRegistry = ReturnType<typeof createCriticalOperationRegistry>;

export const criticalOperations = createCriticalOperationRegistry();
