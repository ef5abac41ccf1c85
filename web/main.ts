import { createPinia } from 'pinia';
import { createApp } from 'vue';
import App from './shell/App.vue';
import { createAppI18n } from './shell/i18n';
import { createAppRouter } from './shell/router';

createApp(App).use(createPinia()).use(createAppRouter()).use(createAppI18n()).mount('#app');
