// Driving the dev workspace pages of the desktop app as a user would: fields
// filled as typing does, clicks the page counts as the user's own, a fresh
// project to work in, and photographs without the notices of what came before.
import { join } from 'node:path';
import { artifactsDir, type DesktopApp } from './desktopApp';

export const sel = (testId: string) => JSON.stringify(`[data-testid="${testId}"]`);
export const present = (testId: string) => `!!document.querySelector(${sel(testId)})`;

export function workspacePage(app: DesktopApp) {
  /** Replaces a field's text as typing over a selection would. */
  async function fill(testId: string, text: string): Promise<void> {
    await app.waitUntil(`${testId} to appear`, present(testId));
    await app.evaluate(`(() => { const field = document.querySelector(${sel(testId)}); field.focus(); field.select(); })()`);
    await app.client.Input.insertText({ text });
  }

  /** A click the page counts as the user's own (the clipboard needs one). */
  async function clickAsUser(testId: string): Promise<void> {
    await app.waitUntil(`${testId} to be clickable`, `${present(testId)} && !document.querySelector(${sel(testId)}).disabled`);
    await app.evaluate(`document.querySelector(${sel(testId)}).click()`, true);
  }

  /** A photograph of the page as it settles, without the notices of what came before. */
  async function photograph(name: string): Promise<void> {
    await app.evaluate(`document.querySelectorAll('[data-testid=notification] button').forEach((close) => close.click()); true`);
    await app.waitUntil('the notices to go', `document.querySelectorAll('[data-testid=notification]').length === 0`);
    await app.pageScreenshot(join(artifactsDir, name));
  }

  /** Submits the project dialog and waits for it to close, once its change is written. */
  async function submitProject(): Promise<void> {
    await app.click('project-submit');
    await app.waitUntil('the project dialog to close', `!${present('project-dialog')}`);
  }

  /** A new project of the test's own, made current through the console's new-project dialog. */
  async function freshProject(name: string): Promise<void> {
    await app.evaluate(`window.dispatchEvent(new CustomEvent('zarel-open-project-manager-create')); true`);
    await fill('project-name', name);
    await submitProject();
    await app.waitUntil(`${name} to be current`, `document.querySelector(${sel('project-switcher')}).textContent.includes(${JSON.stringify(name)})`);
    await app.click('nav-dev-workspace');
    await app.waitUntil('the workspace page', present('dev-workspace-empty'));
  }

  /** The card of the item named so, as an expression. */
  const card = (name: string) => `document.querySelector('[data-testid=workspace-item][data-item-name=${JSON.stringify(name)}]')`;

  /** Waits for the notice holding the text. */
  async function notice(text: string): Promise<void> {
    await app.waitUntil(`the notice “${text}”`, `[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent.includes(${JSON.stringify(text)}))`);
  }

  return { fill, clickAsUser, photograph, submitProject, freshProject, card, notice };
}
