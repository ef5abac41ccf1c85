// The page's own clipboard, where there is no host to write it: the
// asynchronous clipboard first, else the copy command on a short-lived
// selection, as older web views need.

function copyThroughSelection(text: string, html?: string): boolean {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  const fill = (event: ClipboardEvent) => {
    if (!event.clipboardData || html === undefined) return;
    event.clipboardData.setData('text/plain', text);
    event.clipboardData.setData('text/html', html);
    event.preventDefault();
  };
  document.addEventListener('copy', fill);
  document.body.append(area);
  try {
    area.select();
    return document.execCommand('copy');
  } finally {
    document.removeEventListener('copy', fill);
    // The text may be a secret: it leaves the page at once.
    area.value = '';
    area.remove();
  }
}

async function writeAsynchronously(text: string, html?: string): Promise<void> {
  if (html === undefined) return navigator.clipboard.writeText(text);
  await navigator.clipboard.write([
    new ClipboardItem({
      'text/html': new Blob([html], { type: 'text/html' }),
      'text/plain': new Blob([text], { type: 'text/plain' }),
    }),
  ]);
}

/** Rejects when neither way could put the text on the clipboard. */
export async function writePageClipboard(text: string, html?: string): Promise<void> {
  try {
    await writeAsynchronously(text, html);
    return;
  } catch {
    if (copyThroughSelection(text, html)) return;
  }
  throw new Error('The clipboard refused the text');
}
