// Which loose field values the views mask: until recognition and import name
// their sensitive keys, every value no template describes is masked.
export function isSensitiveKey(_key: string): boolean {
  return true;
}
