// The privacy settings' catalogue texts in both languages.
import type { Language } from '../shell/i18n/language';

export const telemetryMessages = {
  'zh-CN': {
    settings: {
      privacy: {
        title: '隐私与诊断',
        diagnostics: '发送匿名诊断数据',
        diagnosticsHint: '帮助我们发现启动、解锁、同步和恢复中的问题。默认关闭。',
        whatIsSent:
          '开启后只发送：事件名称（如启动、同步成功或失败）、固定的错误代码、应用版本、运行方式、系统版本与架构、界面语言、存储服务商和结果。绝不发送文档内容、标题、文件名、路径、存储桶名称、密钥或错误消息原文。',
        pseudonymous: '事件附带的是安装 ID 的哈希值：它是假名标识，不包含任何个人信息，但能把同一台设备上的事件关联起来。你可以随时重置它。',
        installationId: '匿名 ID',
        pending: '待发送事件：{count}',
        reset: '重置匿名 ID',
        resetDone: '匿名 ID 已重置，待发送事件已清空。',
        endpoint: '诊断服务地址',
        endpointHint: '留空则不发送任何数据；只接受 HTTPS 地址。',
        endpointInvalid: '诊断服务地址必须以 https:// 开头。',
        endpointSaved: '诊断服务地址已保存。',
      },
    },
  },
  'en-US': {
    settings: {
      privacy: {
        title: 'Privacy & Diagnostics',
        diagnostics: 'Send anonymous diagnostics',
        diagnosticsHint: 'Helps us find problems with start-up, unlocking, sync and restore. Off by default.',
        whatIsSent:
          'When on, only this is sent: the event name (such as start-up, sync success or failure), a fixed error code, the app version, how the app runs, the system version and architecture, the interface language, the storage provider and the outcome. Document content, titles, file names, paths, bucket names, keys and error messages are never sent.',
        pseudonymous:
          'Events carry a hash of the installation ID: a pseudonym without personal information, which still links the events of one device. You can reset it at any time.',
        installationId: 'Anonymous ID',
        pending: 'Events waiting to be sent: {count}',
        reset: 'Reset anonymous ID',
        resetDone: 'Anonymous ID reset and pending events cleared.',
        endpoint: 'Diagnostics service address',
        endpointHint: 'Leave empty to send nothing; HTTPS addresses only.',
        endpointInvalid: 'The diagnostics service address must start with https://.',
        endpointSaved: 'Diagnostics service address saved.',
      },
    },
  },
} as const satisfies Record<Language, unknown>;
