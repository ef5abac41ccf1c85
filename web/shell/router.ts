import { createRouter, createWebHashHistory, type Router } from 'vue-router';
import { createLogger } from '../runtime/logger';
import { criticalOperations } from '../vault/critical/criticalOperation';
import { useVaultStore } from '../vault/vaultStore';

const logger = createLogger('Router');
const editorPage = () => import('../editor/page/EditorPage.vue');
const workspacePage = () => import('../workspace/views/WorkspacePage.vue');
const projectsPage = () => import('../workspace/views/ProjectsPage.vue');

// Hash history: the host serves one page and any path answers it.
export function createAppRouter(): Router {
  const router = createRouter({
    history: createWebHashHistory(),
    routes: [
      { path: '/', redirect: '/welcome' },
      { path: '/welcome', name: 'Welcome', component: () => import('./views/WelcomeView.vue') },
      { path: '/create-vault', name: 'CreateVault', component: () => import('./views/CreateVaultView.vue') },
      { path: '/unlock-vault', name: 'UnlockVault', component: () => import('./views/UnlockVaultView.vue') },
      { path: '/restore-vault', name: 'RestoreVault', component: () => import('../sync/RestoreVaultView.vue') },
      { path: '/runtime', name: 'Runtime', component: () => import('./views/RuntimeView.vue') },
      { path: '/editor', redirect: '/docs/notes' },
      {
        path: '/',
        component: () => import('./views/ConsoleLayout.vue'),
        meta: { requiresAuth: true },
        children: [
          { path: 'dashboard', name: 'Dashboard', component: () => import('./views/DashboardView.vue') },
          { path: 'dev-workspace', name: 'DevWorkspace', component: workspacePage },
          { path: 'dev-workspace/module/:module', name: 'DevWorkspaceModule', component: workspacePage },
          { path: 'projects', name: 'Projects', component: projectsPage },
          { path: 'project-overview', name: 'ProjectOverview', redirect: '/dev-workspace' },
          { path: 'docs/:category', name: 'KnowledgeDocs', component: editorPage },
          { path: 'recent', name: 'RecentDocs', component: editorPage },
          { path: 'favorites', name: 'FavoriteDocs', component: editorPage },
          { path: 'trash', name: 'TrashDocs', component: editorPage },
          { path: 'conflicts', name: 'ConflictDocs', component: editorPage },
          { path: 'settings', redirect: '/dashboard' },
        ],
      },
      { path: '/:pathMatch(.*)*', redirect: '/welcome' },
    ],
  });
  router.beforeEach(async (to, from) => {
    const vault = useVaultStore();
    await vault.init();
    if (criticalOperations.isActive.value && to.path !== from.path) {
      logger.warn(`Blocked navigation during critical operation: ${from.path} -> ${to.path}`);
      return false;
    }
    const hasVault = Boolean(vault.vaultRoot);
    logger.info(
      `Navigation: ${from.path} -> ${to.path} | hasVault: ${hasVault} | isUnlocked: ${vault.isUnlocked}`,
    );
    if (to.matched.some((record) => record.meta.requiresAuth)) {
      if (!hasVault) {
        logger.info('Protected route without vault, redirecting to /welcome');
        return '/welcome';
      }
      if (!vault.isUnlocked) {
        logger.info('Protected route while locked, redirecting to /unlock-vault');
        return '/unlock-vault';
      }
      return true;
    }
    if (hasVault && vault.isUnlocked && (to.path === '/welcome' || to.path === '/unlock-vault')) {
      logger.info('Already unlocked, redirecting to /dashboard');
      return '/dashboard';
    }
    if (hasVault && !vault.isUnlocked && to.path === '/welcome') {
      logger.info('Vault exists, redirecting to /unlock-vault');
      return '/unlock-vault';
    }
    if (!hasVault && to.path === '/unlock-vault') {
      logger.info('No vault, redirecting to /welcome');
      return '/welcome';
    }
    return true;
  });
  return router;
}
