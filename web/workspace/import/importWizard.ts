// The import wizard's state and steps, without its looks: choose a source,
// read a file, review and decide, and the result. The wizard component binds
// to this.
import { computed, ref, shallowRef } from 'vue';
import { isSaveDialogCanceled } from '../../runtime/saveDialog';
import { readLanguage, type Language } from '../../shell/i18n/language';
import { categoryName } from '../templates/templateCatalogue';
import { useWorkspaceImport } from '../workspaceImport';
import type { ImportFile, ImportSource, PasswordProvider, TextEncodingName } from './importCandidates';
import { ImportError, importText } from './importMessages';
import { importPlan, planText, resolveAllDuplicates, setResolution, type ImportOutcome, type ImportReviewItem } from './importReview';
import { officialTemplateDescriptors } from './officialTemplates';

export type WizardStep = 1 | 2 | 3 | 4;

/**
 * What each source's file chooser accepts. Config files often have no
 * extension ("~/.ssh/config", "~/.aws/credentials", ".env"), so that
 * chooser takes any file; each is read as text (JSON when named ".json").
 */
export const ACCEPTED_FILES: Record<ImportSource, string | undefined> = {
  'official-template': '.xlsx,.csv',
  'password-csv': '.csv',
  'structured-config': undefined,
};

/** Text shown masked until its cell is revealed. */
export const MASKED_VALUE = '••••••••';

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function useImportWizard(language: () => Language = readLanguage) {
  const operations = useWorkspaceImport(language);
  const step = ref<WizardStep>(1);
  const source = ref<ImportSource | null>(null);
  const templateCsvTemplateId = ref('');
  const passwordProvider = ref<PasswordProvider | 'auto'>('auto');
  const fileName = ref('');
  /** The encoding the chosen text file was read in (null for workbooks). */
  const encoding = ref<TextEncodingName | null>(null);
  const reviewItems = shallowRef<ImportReviewItem[]>([]);
  const executionSummary = ref<ImportOutcome | null>(null);
  const isProcessing = ref(false);
  const error = ref<string | null>(null);
  const revealed = ref(new Set<string>());

  /** The official templates for the CSV template picker: "category / template". */
  const templateChoices = computed(() =>
    officialTemplateDescriptors(language()).map((descriptor) => ({
      value: descriptor.templateId,
      label: `${categoryName(descriptor.categoryId, language()) ?? 'Template'} / ${descriptor.label}`,
    })),
  );
  const plan = computed(() => importPlan(reviewItems.value));
  const planSummary = computed(() => planText(plan.value, language()));

  function clearFile(): void {
    fileName.value = '';
    encoding.value = null;
    reviewItems.value = [];
    executionSummary.value = null;
    revealed.value = new Set();
    error.value = null;
  }

  /** Opens the wizard afresh, on the source step or on a preset source's file step. */
  function open(preset?: ImportSource): void {
    clearFile();
    source.value = preset ?? null;
    step.value = preset ? 2 : 1;
    templateCsvTemplateId.value = officialTemplateDescriptors(language())[0]?.templateId ?? '';
    passwordProvider.value = 'auto';
    isProcessing.value = false;
  }

  function chooseSource(chosen: ImportSource): void {
    source.value = chosen;
    step.value = 2;
  }

  /** False while processing, when the wizard may not close. */
  const canClose = computed(() => !isProcessing.value);

  /** One step back; from the first step it tells the caller to close (returns false). */
  function back(): boolean {
    if (isProcessing.value) return true;
    if (step.value === 1) return false;
    if (step.value === 2) clearFile();
    step.value = (step.value - 1) as WizardStep;
    return true;
  }

  /** Goes to a step already reached; going to the first clears the file and the review. */
  function goToStep(target: WizardStep): void {
    if (isProcessing.value || target >= step.value) return;
    if (target <= 2) clearFile();
    step.value = target;
  }

  function changeTemplate(templateId: string): void {
    if (templateId === templateCsvTemplateId.value) return;
    templateCsvTemplateId.value = templateId;
    if (fileName.value) clearFile();
  }

  function changeProvider(provider: PasswordProvider | 'auto'): void {
    if (provider === passwordProvider.value) return;
    passwordProvider.value = provider;
    if (fileName.value) clearFile();
  }

  /** Reads the chosen file and moves to the review; a failure stays on this step with its message. */
  async function readFile(file: ImportFile): Promise<void> {
    if (!source.value || isProcessing.value) return;
    clearFile();
    isProcessing.value = true;
    try {
      const reviewed = await operations.readForReview(source.value, file, {
        templateId: source.value === 'official-template' ? templateCsvTemplateId.value : undefined,
        provider: passwordProvider.value,
      });
      fileName.value = file.name;
      encoding.value = reviewed.encoding;
      reviewItems.value = reviewed.items;
      step.value = 3;
    } catch (failure) {
      error.value = messageOf(failure, importText('errors.parseFailed', {}, language()));
    } finally {
      isProcessing.value = false;
    }
  }

  function decide(itemId: string, resolution: 'create' | 'update' | 'skip'): void {
    reviewItems.value = setResolution(reviewItems.value, itemId, resolution);
  }

  function decideAll(resolution: 'create' | 'update' | 'skip'): void {
    reviewItems.value = resolveAllDuplicates(reviewItems.value, resolution);
  }

  /** Writes the decided items; on success moves to the result step. */
  async function execute(): Promise<ImportOutcome | null> {
    if (!plan.value.canExecute || isProcessing.value) return null;
    isProcessing.value = true;
    error.value = null;
    try {
      executionSummary.value = await operations.commitImport(reviewItems.value);
      step.value = 4;
      return executionSummary.value;
    } catch (failure) {
      error.value = messageOf(failure, importText('errors.importFailed', {}, language()));
      return null;
    } finally {
      isProcessing.value = false;
    }
  }

  const cellKey = (itemId: string, fieldKey: string) => `${itemId}:${fieldKey}`;

  function toggleReveal(itemId: string, fieldKey: string): void {
    const next = new Set(revealed.value);
    const key = cellKey(itemId, fieldKey);
    if (!next.delete(key)) next.add(key);
    revealed.value = next;
  }

  function isRevealed(itemId: string, fieldKey: string): boolean {
    return revealed.value.has(cellKey(itemId, fieldKey));
  }

  /** A preview cell's text: masked while secret and hidden, "-" when absent. */
  function cellText(itemId: string, field: { key: string; sensitive: boolean }, value: string | null): string {
    if (value === null || value === '') return '-';
    return field.sensitive && !isRevealed(itemId, field.key) ? MASKED_VALUE : value;
  }

  /**
   * Saves a blank official template (the workbook, or the chosen template's
   * CSV). Resolves to the message to show, or null when the user closed the
   * save dialog; other failures throw with their message.
   */
  async function exportTemplate(kind: 'workbook' | 'csv'): Promise<string | null> {
    try {
      if (kind === 'workbook') await operations.exportTemplateWorkbook();
      else await operations.exportTemplateCsv(templateCsvTemplateId.value);
      return importText(kind === 'workbook' ? 'workbookExported' : 'csvExported', {}, language());
    } catch (failure) {
      if (isSaveDialogCanceled(failure)) return null;
      throw new ImportError(messageOf(failure, importText('errors.templateExportFailed', {}, language())));
    }
  }

  return {
    step,
    source,
    templateCsvTemplateId,
    passwordProvider,
    fileName,
    encoding,
    reviewItems,
    executionSummary,
    isProcessing,
    error,
    templateChoices,
    plan,
    planSummary,
    canClose,
    open,
    chooseSource,
    back,
    goToStep,
    changeTemplate,
    changeProvider,
    readFile,
    decide,
    decideAll,
    execute,
    toggleReveal,
    isRevealed,
    cellText,
    exportTemplate,
  };
}
