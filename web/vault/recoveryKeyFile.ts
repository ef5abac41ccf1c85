export const RECOVERY_KEY_FILE_NAME = 'zarel-recovery-key.txt';

/** The text of the recovery key file offered after creation or regeneration. */
export function recoveryKeyFileText(recoveryKey: string): string {
  return [
    'Zarel Recovery Key',
    '',
    `Key: ${recoveryKey}`,
    '',
    'Warning: Keep this file safe and offline. Anyone with this key can access your vault.',
  ].join('\n');
}
