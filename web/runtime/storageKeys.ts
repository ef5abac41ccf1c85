// Local setting keys with the earlier product's key that is read as a fallback.

export const LANGUAGE_KEY = 'zarel-language';
export const LEGACY_LANGUAGE_KEY = 'kesti-language';
