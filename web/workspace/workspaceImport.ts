// Workspace operations of the import wizard: reading a file into reviewed
// candidates against the current project, writing the decided items into it,
// and saving the blank official templates through the host.
import { readLanguage, type Language } from '../shell/i18n/language';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bytesToBase64 } from '../vault/repository/codec';
import { type ImportFile, type ImportSource, type TextEncodingName } from './import/importCandidates';
import { ImportError, importText } from './import/importMessages';
import { executeImport, reviewCandidates, type ImportOutcome, type ImportReviewItem } from './import/importReview';
import { TEMPLATE_WORKBOOK_NAMES, templateCsvFileName, templateCsvText, templateWorkbookBytes } from './import/officialTemplates';
import { readImportFile, type ImportReadOptions } from './import/readImportFile';
import type { WorkspaceItem } from './model/types';
import { useWorkspaceStore } from './workspaceStore';
import { workspaceText } from './workspaceMessages';

export interface ReviewedImport {
  delimiter: string | null;
  /** The encoding a text file was read in. */
  encoding: TextEncodingName | null;
  items: ImportReviewItem[];
}

/** A failure as the wizard words it: its own message, else the fallback text. */
function wizardError(error: unknown, fallbackKey: 'parseFailed' | 'importFailed', language: Language): Error {
  if (error instanceof ImportError) return error;
  const message = error instanceof Error && error.message ? error.message : importText(`errors.${fallbackKey}`, {}, language);
  return new ImportError(message);
}

export function useWorkspaceImport(language: () => Language = readLanguage) {
  const workspace = useWorkspaceStore();

  function currentProjectId(): string {
    const id = workspace.currentWorkspaceScope === 'project' ? workspace.currentProjectId : null;
    if (!id) throw new ImportError(workspaceText('devWorkspace.selectProjectFirst', {}, language()));
    return id;
  }

  function projectItems(projectId: string): WorkspaceItem[] {
    return workspace.workspaceData.projectItems[projectId] ?? [];
  }

  /** Reads a file of the source and reviews its candidates against the current project's items. */
  async function readForReview(source: ImportSource, file: ImportFile, options: ImportReadOptions = {}): Promise<ReviewedImport> {
    const projectId = currentProjectId();
    try {
      const read = await readImportFile(source, file, options, language());
      return { delimiter: read.delimiter, encoding: read.encoding, items: reviewCandidates(read.candidates, projectItems(projectId), language()) };
    } catch (error) {
      throw wizardError(error, 'parseFailed', language());
    }
  }

  /** Writes the decided items into the current project: creations in one write, then each update. */
  async function commitImport(items: readonly ImportReviewItem[]): Promise<ImportOutcome> {
    const projectId = currentProjectId();
    try {
      return await executeImport(items, {
        addItems: (drafts) => workspace.addProjectItems(projectId, drafts),
        updateItem: (itemId, changes) => workspace.updateProjectItem(projectId, itemId, changes),
        findItem: (itemId) => projectItems(projectId).find((item) => item.id === itemId),
      });
    } catch (error) {
      throw wizardError(error, 'importFailed', language());
    }
  }

  /** Saves the workbook of every official template through the host's save dialog. */
  async function exportTemplateWorkbook(): Promise<void> {
    const bytes = await templateWorkbookBytes(language());
    await runtimeBridge.dialog.exportBinaryFileBase64(await bytesToBase64(bytes), TEMPLATE_WORKBOOK_NAMES[language()]);
  }

  /** Saves one template's CSV file through the host's save dialog. */
  async function exportTemplateCsv(templateId: string): Promise<void> {
    const name = templateCsvFileName(templateId, language());
    await runtimeBridge.dialog.exportFile(templateCsvText(templateId, language()), name);
  }

  return { readForReview, commitImport, exportTemplateWorkbook, exportTemplateCsv };
}
