// Toast notifications shown by the application root.
import { reactive } from 'vue';

export const NOTIFICATION_LEVELS = ['success', 'info', 'warning', 'error'] as const;
export type NotificationLevel = (typeof NOTIFICATION_LEVELS)[number];

export interface AppNotification {
  id: number;
  level: NotificationLevel;
  message: string;
}

/** Problems stay longer than good news: the user may need to read them twice. */
export const DISPLAY_MS: Record<NotificationLevel, number> = {
  success: 4000,
  info: 4000,
  warning: 5200,
  error: 7000,
};

let counter = 0;

/** Newest last. */
export const notifications = reactive<AppNotification[]>([]);

function show(level: NotificationLevel, message: string): void {
  const id = ++counter;
  notifications.push({ id, level, message });
  setTimeout(() => dismiss(id), DISPLAY_MS[level]);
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
  dismiss,
};
