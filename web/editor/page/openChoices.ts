// Which of several overlapping requests to open a document gets its way.
// Opening waits (the save of what was typed comes first), so a request may
// still be on its way when the next one is made: the latest one wins. The
// page's own choices (following a view to a document) are not made while a
// choice of the user's is on its way, since they were decided without it.

export interface OpenChoices {
  /**
   * Runs `prepare`, then `open` unless a later request was made meanwhile.
   * An automatic request made while the user's is underway does nothing.
   */
  request(prepare: () => Promise<unknown>, open: () => Promise<void>, automatic?: boolean): Promise<void>;
}

export function createOpenChoices(): OpenChoices {
  let latest = 0;
  let usersUnderway = 0;
  return {
    async request(prepare, open, automatic = false) {
      if (automatic && usersUnderway > 0) return;
      const request = ++latest;
      if (!automatic) usersUnderway += 1;
      try {
        await prepare();
        if (request === latest) await open();
      } finally {
        if (!automatic) usersUnderway -= 1;
      }
    },
  };
}
