export interface NewVaultForm {
  hasDirectory: boolean;
  existingVault: boolean;
  password: string;
  confirmation: string;
  consent: boolean;
}

export type NewVaultProblem =
  | 'errorSelectDir'
  | 'errorExistingVault'
  | 'errorEmpty'
  | 'errorMismatch'
  | 'errorTermsRequired';

/** The first problem of the creation form, in the order the screen checks them; null when none. */
export function validateNewVault(form: NewVaultForm): NewVaultProblem | null {
  if (!form.hasDirectory) return 'errorSelectDir';
  if (form.existingVault) return 'errorExistingVault';
  if (!form.password) return 'errorEmpty';
  if (form.password !== form.confirmation) return 'errorMismatch';
  if (!form.consent) return 'errorTermsRequired';
  return null;
}
