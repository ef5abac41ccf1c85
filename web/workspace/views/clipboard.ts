// Plain text onto the clipboard: the asynchronous clipboard first, else the
// copy command on a short-lived selection, as older web views need.

function copyThroughSelection(text: string): boolean {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  try {
    area.select();
    return document.execCommand('copy');
  } finally {
    // The text may be a secret: it leaves the page at once.
    area.value = '';
    area.remove();
  }
}

/** Rejects when neither way could put the text on the clipboard. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    if (copyThroughSelection(text)) return;
  }
  throw new Error('The clipboard refused the text');
}
