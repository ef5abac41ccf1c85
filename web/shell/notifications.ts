// Toast notifications shown by the application root.
import { reactive } from 'vue';

export type NotificationTone = 'success' | 'info' | 'warning' | 'error';

export interface AppNotification {
  id: number;
  tone: NotificationTone;
  message: string;
}

const DISPLAY_MS = 4000;
let counter = 0;

export const notifications = reactive<AppNotification[]>([]);

function show(tone: NotificationTone, message: string): void {
  const id = ++counter;
  notifications.push({ id, tone, message });
  setTimeout(() => dismiss(id), DISPLAY_MS);
}

export function dismiss(id: number): void {
  const index = notifications.findIndex((n) => n.id === id);
  if (index >= 0) notifications.splice(index, 1);
}

export const notify = {
  success: (message: string) => show('success', message),
  info: (message: string) => show('info', message),
  warning: (message: string) => show('warning', message),
  error: (message: string) => show('error', message),
};
