import { createRouter, createWebHashHistory } from 'vue-router';
import RuntimeView from './views/RuntimeView.vue';

// Hash history: the host serves one page and any path answers it.
export function createAppRouter() {
  return createRouter({
    history: createWebHashHistory(),
    routes: [
      { path: '/', name: 'runtime', component: RuntimeView },
      { path: '/:pathMatch(.*)*', redirect: '/' },
    ],
  });
}
