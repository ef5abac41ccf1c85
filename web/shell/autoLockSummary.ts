// The auto-lock delay as a short phrase: off, seconds, rounded minutes or rounded hours.
export interface CatalogueText {
  key: string;
  params?: { count: number };
}

export function autoLockSummary(seconds: number): CatalogueText {
  if (seconds <= 0) return { key: 'settings.securitySummary.autoLockNever' };
  if (seconds < 60) return { key: 'settings.securitySummary.autoLockSeconds', params: { count: seconds } };
  if (seconds < 3600) return { key: 'settings.securitySummary.autoLockMinutes', params: { count: Math.round(seconds / 60) } };
  return { key: 'settings.securitySummary.autoLockHours', params: { count: Math.round(seconds / 3600) } };
}
