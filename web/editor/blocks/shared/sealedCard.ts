// What the card views share: the card's id and data as the node holds them,
// writing data back, and the document whose key seals the card's values.
// A card copied from another document opens with that document's key, and
// takes its new document's key on the user's first use of its values there,
// so that it keeps opening once the original is deleted for good.
import type { NodeViewProps } from '@tiptap/core';
import { computed } from 'vue';
import { type BlockKeySource, type EncryptedValue, isSealed, resealForBlock, type ResealedValues } from './blockSecrets';
import { readMeta, type SecretField, sealedElsewhere, sealingDocOf } from './cardData';
import { copyData, writeAttributesQuietly } from './nodeWrites';

export interface CardVault extends BlockKeySource {
  readonly currentDocId: string | null;
}

export interface CardWrite {
  /** Outside the undo history: a seal that follows what the card already holds. */
  quietly?: boolean;
  /** Values were just sealed under the current document's key: the data names that document. */
  sealed?: boolean;
}

export function useSealedCard(props: Pick<NodeViewProps, 'node' | 'editor' | 'getPos' | 'updateAttributes'>, vault: CardVault) {
  const blockId = computed(() => (props.node.attrs.id as string | null) ?? '');
  const data = computed(() => (props.node.attrs.data ?? {}) as Record<string, unknown>);
  /** The document whose key sealed the values; undefined for the one the card is in. */
  const sealedIn = computed(() => sealingDocOf(data.value) ?? undefined);

  /** Writes `change` over a copy of the data; `meta` is merged and stamped with the time. */
  function write(change: Record<string, unknown>, { quietly = false, sealed = false }: CardWrite = {}): void {
    const base = copyData(data.value);
    const updated = {
      ...base,
      ...copyData(change),
      meta: { ...readMeta(base.meta), ...readMeta(change.meta), updatedAt: Date.now() },
      ...(sealed && vault.currentDocId ? { docId: vault.currentDocId } : {}),
    };
    if (quietly) writeAttributesQuietly(props.editor, props.getPos, { data: updated });
    else props.updateAttributes({ data: updated });
  }

  /** Whether values are sealed in another document and would not be sealed here (read-only). */
  const copiedHere = () => sealedElsewhere(data.value, vault.currentDocId);

  /**
   * Seals `values` again under this document's key when the card was copied here; null when it
   * was not, or cannot be written. Only on the user's own action: the card is then in the editor
   * of the document shown, never one that is being replaced. The caller writes what it gives.
   */
  async function moveHere(values: EncryptedValue[]): Promise<ResealedValues | null> {
    if (!props.editor.isEditable || !copiedHere()) return null;
    return resealForBlock(vault, blockId.value, values, sealedIn.value!);
  }

  /** `moveHere` for a list of secret fields: writes them, and learns their plain values into `plain`. */
  async function moveSecretsHere(secrets: SecretField[], plain: Map<string, string>): Promise<void> {
    const moved = await moveHere(secrets.map((secret) => secret.encrypted));
    if (!moved) return;
    secrets.forEach((secret, index) => {
      if (isSealed(secret.encrypted)) plain.set(secret.id, moved.plain[index]!);
    });
    write({ secrets: secrets.map((secret, index) => ({ ...secret, encrypted: moved.values[index]! })) }, { quietly: true, sealed: true });
  }

  return { blockId, data, sealedIn, write, copiedHere, moveHere, moveSecretsHere };
}
