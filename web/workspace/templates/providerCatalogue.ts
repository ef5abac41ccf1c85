// Providers of platform items: the lists the platform templates offer and
// the general catalogue grouped by `platformType`. A provider adds its own
// fields, whose values an item keeps in `fields.metadata`.
import type { Bilingual } from './bilingual';

/** A provider field: its key, with "*" at the end for a secret (password) field. */
type FieldKey = string;

export interface ProviderSpec {
  value: string;
  label: Bilingual;
  fields: FieldKey[];
}

export interface ProviderGroupSpec {
  value: string;
  label: Bilingual;
  providers: ProviderSpec[];
}

const aliyun = (label: Bilingual): ProviderSpec => ({ value: 'aliyun', label, fields: ['accessKeyId', 'accessKeySecret*'] });
const tencent: ProviderSpec = { value: 'tencent', label: ['腾讯云', 'Tencent Cloud'], fields: ['secretId', 'secretKey*'] };
const aws: ProviderSpec = { value: 'aws', label: 'AWS', fields: ['accessKeyId', 'secretAccessKey*'] };
// A service-account JSON carries the account's private key.
const gcp: ProviderSpec = { value: 'gcp', label: 'Google Cloud', fields: ['projectId', 'serviceAccountJson*'] };
const azure: ProviderSpec = { value: 'azure', label: 'Azure', fields: ['tenantId', 'clientId', 'clientSecret*'] };
const cloudflare: ProviderSpec = { value: 'cloudflare', label: 'Cloudflare', fields: ['accountId', 'apiToken*'] };

const wechatPay: ProviderSpec = {
  value: 'wechat-pay',
  label: ['微信支付', 'WeChat Pay'],
  fields: ['mchId', 'appId', 'serialNo', 'privateKey*', 'apiv3Key*', 'notifyUrl'],
};
const alipay: ProviderSpec = { value: 'alipay', label: ['支付宝', 'Alipay'], fields: ['appId', 'privateKey*', 'alipayPublicKey*', 'notifyUrl'] };
const stripe: ProviderSpec = { value: 'stripe', label: 'Stripe', fields: ['publishableKey', 'secretKey*', 'webhookSecret*'] };
const paypal: ProviderSpec = { value: 'paypal', label: 'PayPal', fields: ['clientId', 'clientSecret*'] };

const smtp: ProviderSpec = { value: 'smtp', label: ['自建 SMTP', 'Self-hosted SMTP'], fields: ['smtpHost', 'smtpPort', 'fromEmail', 'password*'] };
const sendgrid: ProviderSpec = { value: 'sendgrid', label: 'SendGrid', fields: ['apiKey*', 'fromEmail'] };
const aliyunSms = (label: Bilingual): ProviderSpec => ({
  value: 'aliyun-sms',
  label,
  fields: ['accessKeyId', 'accessKeySecret*', 'signName', 'templateCode'],
});
const tencentSms = (label: Bilingual): ProviderSpec => ({
  value: 'tencent-sms',
  label,
  fields: ['secretId', 'secretKey*', 'sdkAppId', 'signName', 'templateId'],
});
const twilio: ProviderSpec = { value: 'twilio', label: 'Twilio', fields: ['accountSid', 'authToken*', 'fromNumber'] };

// The official account's token and message key sign and encrypt its traffic: both are secrets.
const wechatOfficial: ProviderSpec = {
  value: 'wechat-official',
  label: ['微信公众号', 'WeChat Official Account'],
  fields: ['appId', 'appSecret*', 'token*', 'encodingAesKey*'],
};
const wechatMiniprogram: ProviderSpec = { value: 'wechat-miniprogram', label: ['微信小程序', 'WeChat Mini Program'], fields: ['appId', 'appSecret*'] };
const wechatWork: ProviderSpec = { value: 'wechat-work', label: ['企业微信', 'WeCom'], fields: ['corpId', 'agentId', 'secret*'] };
const dingtalk: ProviderSpec = { value: 'dingtalk', label: ['钉钉', 'DingTalk'], fields: ['appKey', 'appSecret*'] };
const feishu: ProviderSpec = { value: 'feishu', label: ['飞书', 'Feishu'], fields: ['appId', 'appSecret*'] };

const sentry: ProviderSpec = { value: 'sentry', label: 'Sentry', fields: ['dsn', 'orgSlug', 'authToken*'] };
const datadog: ProviderSpec = { value: 'datadog', label: 'Datadog', fields: ['apiKey*', 'appKey*'] };
const grafana: ProviderSpec = { value: 'grafana', label: 'Grafana', fields: ['serviceAccountToken*'] };
const ga4: ProviderSpec = { value: 'ga4', label: 'Google Analytics 4', fields: ['measurementId', 'streamId'] };
const baidu: ProviderSpec = { value: 'baidu', label: ['百度统计', 'Baidu Analytics'], fields: ['siteId'] };
const mixpanel: ProviderSpec = { value: 'mixpanel', label: 'Mixpanel', fields: ['projectToken*'] };

/** The providers each platform template offers, by template id. */
export const TEMPLATE_PROVIDERS: Record<string, ProviderSpec[]> = {
  'object-storage': [aliyun(['阿里云', 'Aliyun']), tencent, aws, gcp, azure, cloudflare],
  payment: [wechatPay, alipay, stripe, paypal],
  messaging: [smtp, sendgrid, aliyunSms(['阿里云短信', 'Aliyun SMS']), tencentSms(['腾讯短信', 'Tencent SMS']), twilio],
  'social-platform': [wechatOfficial, wechatMiniprogram, wechatWork, dingtalk, feishu],
  observability: [sentry, datadog, grafana, ga4, baidu, mixpanel],
};

/** Providers for platform items whose template offers none of that name. */
export const PROVIDER_GROUPS: ProviderGroupSpec[] = [
  {
    value: 'social',
    label: ['社交媒体 / 小程序', 'Social media / mini programs'],
    providers: [wechatOfficial, wechatMiniprogram, wechatWork, dingtalk, feishu],
  },
  {
    value: 'cloud',
    label: ['云厂商 / 存储', 'Cloud providers / storage'],
    providers: [aliyun(['阿里云', 'Alibaba Cloud']), tencent, aws, gcp, azure, cloudflare],
  },
  { value: 'payment', label: ['支付平台', 'Payment platforms'], providers: [wechatPay, alipay, stripe, paypal] },
  {
    value: 'messaging',
    label: ['消息通知 (邮件/短信)', 'Messaging (email / SMS)'],
    providers: [
      smtp,
      sendgrid,
      aliyunSms(['阿里云短信', 'Alibaba Cloud SMS']),
      tencentSms(['腾讯云短信', 'Tencent Cloud SMS']),
      twilio,
    ],
  },
  {
    value: 'analytics',
    label: ['数据分析', 'Analytics'],
    providers: [ga4, baidu, { value: 'umeng', label: ['友盟', 'Umeng'], fields: ['appKey'] }, mixpanel],
  },
  { value: 'monitoring', label: ['监控告警', 'Monitoring'], providers: [sentry, datadog, grafana] },
  {
    value: 'map',
    label: ['地图服务', 'Map services'],
    providers: [
      { value: 'amap', label: ['高德地图', 'Amap'], fields: ['webKey', 'secretKey*'] },
      { value: 'baidu-map', label: ['百度地图', 'Baidu Maps'], fields: ['ak', 'sk*'] },
      { value: 'tencent-map', label: ['腾讯地图', 'Tencent Maps'], fields: ['key'] },
      { value: 'google-map', label: 'Google Maps', fields: ['apiKey*'] },
    ],
  },
  {
    value: 'push',
    label: ['推送通知', 'Push notifications'],
    providers: [
      { value: 'jpush', label: ['极光推送', 'JPush'], fields: ['appKey', 'masterSecret*'] },
      { value: 'getui', label: ['个推', 'Getui'], fields: ['appId', 'appKey', 'masterSecret*'] },
      { value: 'apns', label: 'APNs (Apple)', fields: ['keyId', 'teamId', 'bundleId', 'privateKey*'] },
      { value: 'fcm', label: 'FCM (Firebase)', fields: ['serverKey*', 'senderId'] },
    ],
  },
  {
    value: 'captcha',
    label: ['验证码服务', 'Captcha services'],
    providers: [
      { value: 'geetest', label: ['极验 (GeeTest)', 'GeeTest'], fields: ['captchaId', 'captchaKey*'] },
      { value: 'recaptcha', label: 'reCAPTCHA (Google)', fields: ['siteKey', 'secretKey*'] },
      { value: 'hcaptcha', label: 'hCaptcha', fields: ['siteKey', 'secretKey*'] },
    ],
  },
];

/** Labels of provider fields; a key not listed is its own label. */
export const PROVIDER_FIELD_LABELS: Record<string, Bilingual> = {
  accessKeyId: 'AccessKey ID',
  accessKeySecret: 'AccessKey Secret',
  secretId: 'SecretId',
  secretKey: 'SecretKey',
  secretAccessKey: 'Secret Access Key',
  projectId: 'Project ID',
  serviceAccountJson: ['服务账号 JSON', 'Service account JSON'],
  tenantId: 'Tenant ID',
  clientId: 'Client ID',
  clientSecret: 'Client Secret',
  accountId: 'Account ID',
  apiToken: 'API Token',
  mchId: ['商户号', 'Merchant ID'],
  appId: 'App ID',
  serialNo: ['证书序列号', 'Certificate serial number'],
  privateKey: ['私钥', 'Private key'],
  apiv3Key: 'APIv3 Key',
  notifyUrl: ['回调地址', 'Notify URL'],
  alipayPublicKey: ['支付宝公钥', 'Alipay public key'],
  publishableKey: 'Publishable Key',
  webhookSecret: 'Webhook Secret',
  smtpHost: ['SMTP 主机', 'SMTP host'],
  smtpPort: ['SMTP 端口', 'SMTP port'],
  fromEmail: ['发件邮箱', 'Sender email'],
  password: ['密码', 'Password'],
  apiKey: 'API Key',
  signName: ['短信签名', 'Sign name'],
  templateCode: ['模板编号', 'Template code'],
  sdkAppId: 'SDK App ID',
  templateId: ['模板 ID', 'Template ID'],
  accountSid: 'Account SID',
  authToken: 'Auth Token',
  fromNumber: ['发送号码', 'Sender number'],
  appSecret: 'App Secret',
  token: 'Token',
  encodingAesKey: 'EncodingAESKey',
  corpId: 'Corp ID',
  agentId: 'Agent ID',
  secret: 'Secret',
  appKey: 'App Key',
  dsn: 'DSN',
  orgSlug: ['组织标识', 'Organization slug'],
  serviceAccountToken: ['服务账号令牌', 'Service account token'],
  measurementId: 'Measurement ID',
  streamId: 'Stream ID',
  siteId: ['站点 ID', 'Site ID'],
  projectToken: 'Project Token',
  webKey: ['Web 服务 Key', 'Web service key'],
  ak: 'AK',
  sk: 'SK',
  key: 'Key',
  masterSecret: 'Master Secret',
  keyId: 'Key ID',
  teamId: 'Team ID',
  bundleId: 'Bundle ID',
  serverKey: 'Server Key',
  senderId: 'Sender ID',
  captchaId: 'Captcha ID',
  captchaKey: 'Captcha Key',
  siteKey: 'Site Key',
};

/** Placeholders by the kind of value a provider field holds: never real credentials or hosts. */
export const PROVIDER_PLACEHOLDERS: Record<'secret' | 'url' | 'host' | 'email' | 'port' | 'identifier', Bilingual> = {
  secret: ['••••••••（将加密保存）', '•••••••• (stored encrypted)'],
  url: 'https://example.com/notify',
  host: 'smtp.example.com',
  email: 'noreply@example.com',
  port: '465',
  identifier: ['例如 example-id-123', 'e.g. example-id-123'],
};

export function placeholderKind(key: string, secret: boolean): keyof typeof PROVIDER_PLACEHOLDERS {
  if (secret) return 'secret';
  if (/url$/i.test(key)) return 'url';
  if (/host$/i.test(key)) return 'host';
  if (/email$/i.test(key)) return 'email';
  if (/port$/i.test(key)) return 'port';
  return 'identifier';
}
