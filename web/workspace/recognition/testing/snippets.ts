// Realistic snippets for paste recognition: configuration of every kind
// with what it must give, and text that must give nothing. The recognition
// tests check them; the recognition benchmark times them.
import type { ItemType } from '../../model/types';

const PKCS8_KEY = [
  '-----BEGIN PRIVATE KEY-----',
  'MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj',
  'MzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMvDuictGeurT8jNbvJZHtCSuYEvu',
  '-----END PRIVATE KEY-----',
].join('\n');
const OPENSSH_KEY = [
  '-----BEGIN OPENSSH PRIVATE KEY-----',
  'b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW',
  'QyNTUxOQAAACBQ7fOPXhdrmvuJr8gB0SVUYLEU8vU/6Z4n1rvmbmYtAAAAJgAAAAA=',
  '-----END OPENSSH PRIVATE KEY-----',
].join('\n');
const SERVICE_ACCOUNT = JSON.stringify(
  {
    type: 'service_account',
    project_id: 'demo-project',
    private_key_id: '3f2c9d1e0b7a6c5d4e3f2a1b0c9d8e7f6a5b4c3d',
    private_key: `${PKCS8_KEY}\n`,
    client_email: 'deployer@demo-project.iam.gserviceaccount.com',
    client_id: '108234567890123456789',
    auth_uri: 'https://accounts.google.com/o/oauth2/auth',
    token_uri: 'https://oauth2.googleapis.com/token',
    auth_provider_x509_cert_url: 'https://www.googleapis.com/oauth2/v1/certs',
  },
  null,
  2,
);

export interface RecognitionCase {
  title: string;
  text: string;
  type: ItemType;
  template: string;
  /** A subset of the draft's fields. */
  fields: Record<string, unknown>;
  name?: string;
  /** Values that must sit in secret fields only, exactly as written. */
  secrets?: string[];
  /** The paste lacks a field the template requires, so the draft needs the user. */
  incomplete?: true;
}

export const RECOGNITION_CASES: RecognitionCase[] = [
  {
    title: 'MySQL URL with percent-encoded credentials',
    text: 'mysql://app%40shop:s%3Acr%2Fet@db.example.com:3307/shop',
    type: 'database',
    template: 'database',
    fields: { dbType: 'mysql', host: 'db.example.com', port: 3307, database: 'shop', username: 'app@shop', password: 's:cr/et' },
    secrets: ['s:cr/et'],
  },
  {
    title: 'PostgreSQL URL without a port takes PostgreSQL’s port',
    text: 'postgresql://report:R3port!@pg.internal/analytics?sslmode=require',
    type: 'database',
    template: 'database',
    fields: {
      dbType: 'postgresql',
      host: 'pg.internal',
      port: 5432,
      database: 'analytics',
      metadata: { connectionUrl: 'postgresql://pg.internal/analytics?sslmode=require' },
    },
    secrets: ['R3port!'],
  },
  {
    title: 'mongodb+srv URL keeps its address without credentials and takes no port',
    text: 'mongodb+srv://admin:Pa55w0rd@cluster0.ab1cd.mongodb.net/prod?retryWrites=true&w=majority',
    type: 'database',
    template: 'database',
    fields: {
      dbType: 'mongodb',
      host: 'cluster0.ab1cd.mongodb.net',
      port: '',
      database: 'prod',
      username: 'admin',
      metadata: { connectionUrl: 'mongodb+srv://cluster0.ab1cd.mongodb.net/prod?retryWrites=true&w=majority' },
    },
    secrets: ['Pa55w0rd'],
  },
  {
    title: 'MongoDB replica set with three hosts',
    text: 'mongodb://app:rs-secret@mongo1.internal:27017,mongo2.internal:27017,mongo3.internal:27018/orders?replicaSet=rs0',
    type: 'database',
    template: 'database',
    fields: {
      dbType: 'mongodb',
      host: 'mongo1.internal',
      port: 27017,
      database: 'orders',
      metadata: { connectionUrl: 'mongodb://mongo1.internal:27017,mongo2.internal:27017,mongo3.internal:27018/orders?replicaSet=rs0' },
    },
    secrets: ['rs-secret'],
  },
  {
    title: 'rediss URL is a cache with TLS on',
    text: 'rediss://default:r3d1s-t0ken@cache.example.com:6380/2',
    type: 'database',
    template: 'cache-service',
    fields: { host: 'cache.example.com', port: 6380, databaseIndex: 2, username: 'default', tlsEnabled: 'true' },
    secrets: ['r3d1s-t0ken'],
  },
  {
    title: 'SQLite file URL',
    text: 'sqlite:////var/lib/app/data.sqlite3',
    type: 'database',
    template: 'database',
    fields: { dbType: 'sqlite', filePath: '/var/lib/app/data.sqlite3' },
  },
  {
    title: 'JDBC MySQL with the password in the query',
    text: 'jdbc:mysql://db.local:3306/shop?user=root&password=hunter2&useSSL=false',
    type: 'database',
    template: 'database',
    fields: {
      dbType: 'mysql',
      host: 'db.local',
      port: 3306,
      database: 'shop',
      username: 'root',
      metadata: { connectionUrl: 'jdbc:mysql://db.local:3306/shop?useSSL=false' },
    },
    secrets: ['hunter2'],
  },
  {
    title: 'JDBC SQL Server with properties',
    text: 'jdbc:sqlserver://sql.local:1433;databaseName=erp;user=sa;password=Str0ng!Pass;encrypt=true',
    type: 'database',
    template: 'database',
    fields: { dbType: 'sqlserver', host: 'sql.local', port: 1433, database: 'erp', username: 'sa' },
    secrets: ['Str0ng!Pass'],
  },
  {
    title: 'JDBC Oracle thin with user and password',
    text: 'jdbc:oracle:thin:scott/tiger@ora.example.com:1521:ORCL',
    type: 'database',
    template: 'database',
    fields: { dbType: 'oracle', host: 'ora.example.com', port: 1521, database: 'ORCL', username: 'scott' },
    secrets: ['tiger'],
  },
  {
    title: 'ADO.NET string with a quoted password holding a semicolon',
    text: 'Server=tcp:sql.example.net,1433;Initial Catalog=orders;User ID=svc_orders;Password="p;w0rd ";Encrypt=True',
    type: 'database',
    template: 'database',
    fields: { dbType: 'sqlserver', host: 'sql.example.net', port: 1433, database: 'orders', username: 'svc_orders' },
    secrets: ['p;w0rd '],
  },
  {
    title: 'PDO DSN with credentials',
    text: 'pgsql:host=localhost;port=5433;dbname=testdb;user=bruce;password=mypass',
    type: 'database',
    template: 'database',
    fields: { dbType: 'postgresql', host: 'localhost', port: 5433, database: 'testdb', username: 'bruce' },
    secrets: ['mypass'],
  },
  {
    title: '.env block with a quoted password and PostgreSQL’s port',
    text: ['# Database for the staging stack, keep it private', 'DB_HOST=db.staging.internal', 'DB_PORT=5432', 'DB_NAME=app', 'DB_USER=app', 'DB_PASSWORD=" p@ss word "  # rotated'].join('\n'),
    type: 'database',
    template: 'database',
    fields: { dbType: 'postgresql', host: 'db.staging.internal', port: 5432, database: 'app', username: 'app' },
    secrets: [' p@ss word '],
  },
  {
    title: 'PostgreSQL environment variables',
    text: 'export PGHOST=pg.local\nexport PGPORT=5433\nexport PGUSER=etl\nexport PGPASSWORD=etl-s3cret\nexport PGDATABASE=warehouse',
    type: 'database',
    template: 'database',
    fields: { dbType: 'postgresql', host: 'pg.local', port: 5433, database: 'warehouse', username: 'etl' },
    secrets: ['etl-s3cret'],
  },
  {
    title: '.env with a database URL',
    text: 'DATABASE_URL=postgres://web:w3b-pass@10.1.2.3:5432/site\nREDIS_HOST=10.1.2.4',
    type: 'database',
    template: 'database',
    fields: { dbType: 'postgresql', host: '10.1.2.3', port: 5432, database: 'site', username: 'web', url: 'postgres://10.1.2.3:5432/site' },
    secrets: ['w3b-pass'],
  },
  {
    title: 'both AWS keys',
    text: 'AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE\nAWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\nAWS_DEFAULT_REGION=us-east-1',
    type: 'apikey',
    template: 'access-credential',
    fields: { provider: 'AWS', credentialMode: 'access-key', metadata: { AWS_DEFAULT_REGION: 'us-east-1' } },
    secrets: ['AKIAIOSFODNN7EXAMPLE', 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY'],
  },
  {
    title: 'ssh config block',
    text: 'Host web1\n  HostName 203.0.113.10\n  User ubuntu\n  Port 2200\n  IdentityFile ~/.ssh/id_ed25519',
    type: 'server',
    template: 'server',
    name: 'web1',
    fields: { serverType: 'ssh', host: '203.0.113.10', port: 2200, username: 'ubuntu', authType: 'key', privateKey: '~/.ssh/id_ed25519' },
  },
  {
    title: 'ssh command with the port after the destination',
    text: 'ssh deploy@10.0.0.5 -p 2222',
    type: 'server',
    template: 'server',
    fields: { serverType: 'ssh', host: '10.0.0.5', port: 2222, username: 'deploy', authType: 'password' },
  },
  {
    title: 'ssh command with an identity file',
    text: '$ ssh -i ~/.ssh/prod.pem -p 2022 ec2-user@ec2-3-4-5-6.compute.amazonaws.com'.slice(2),
    type: 'server',
    template: 'server',
    fields: { host: 'ec2-3-4-5-6.compute.amazonaws.com', port: 2022, username: 'ec2-user', authType: 'key', privateKey: '~/.ssh/prod.pem' },
  },
  {
    title: 'host, user and a PEM private key',
    text: `host: 10.20.30.40\nuser: root\n${OPENSSH_KEY}`,
    type: 'server',
    template: 'server',
    fields: { host: '10.20.30.40', username: 'root', authType: 'key' },
    secrets: [OPENSSH_KEY],
  },
  {
    title: 'a lone PEM private key',
    incomplete: true,
    text: PKCS8_KEY,
    type: 'server',
    template: 'server',
    fields: { authType: 'key' },
    secrets: [PKCS8_KEY],
  },
  {
    title: 'service-account JSON keeps the private key, not its id',
    text: SERVICE_ACCOUNT,
    type: 'aiprovider',
    template: 'ai-provider',
    fields: { provider: 'google', username: 'deployer@demo-project.iam.gserviceaccount.com', metadata: { project_id: 'demo-project' } },
    secrets: [`${PKCS8_KEY}\n`],
  },
  {
    title: 'JSON database settings',
    text: '{"host": "mysql.internal", "port": 3306, "user": "shop", "password": " spaced ", "database": "shop"}',
    type: 'database',
    template: 'database',
    fields: { dbType: 'mysql', host: 'mysql.internal', port: 3306, database: 'shop', username: 'shop' },
    secrets: [' spaced '],
  },
  {
    title: 'OpenAI key in an env line',
    text: 'OPENAI_API_KEY=sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z',
    type: 'aiprovider',
    template: 'ai-provider',
    fields: { provider: 'openai' },
    secrets: ['sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z'],
  },
  {
    title: 'bare Anthropic key',
    text: 'sk-ant-api03-Zx9Yw8Vu7Ts6Rq5Po4Nm3Lk2Ji1Hg0Fe',
    type: 'aiprovider',
    template: 'ai-provider',
    name: 'Anthropic',
    fields: { provider: 'anthropic' },
    secrets: ['sk-ant-api03-Zx9Yw8Vu7Ts6Rq5Po4Nm3Lk2Ji1Hg0Fe'],
  },
  {
    title: 'bare GitHub token',
    incomplete: true,
    text: 'ghp_R4nd0mT0k3nV4lu3F0rT3st1ngPurp0s3sXY',
    type: 'devaccess',
    template: 'git-repository',
    fields: { provider: 'GitHub', accessType: 'git' },
    secrets: ['ghp_R4nd0mT0k3nV4lu3F0rT3st1ngPurp0s3sXY'],
  },
  {
    title: 'mini-program AppID and AppSecret',
    text: '小程序AppID：wx1234567890abcdef\n小程序AppSecret：0123456789abcdef0123456789abcdef',
    type: 'platform',
    template: 'social-platform',
    fields: { platformType: 'social', username: 'wx1234567890abcdef' },
    secrets: ['0123456789abcdef0123456789abcdef'],
  },
  {
    title: 'bearer token',
    incomplete: true,
    text: 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl',
    type: 'apikey',
    template: 'access-credential',
    fields: {},
    secrets: ['eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl'],
  },
  {
    title: 'repository with a password keeps it as the access secret',
    text: 'provider: GitLab\nurl: https://gitlab.example.com/team/app.git\npassword: gl-Pass-123',
    type: 'devaccess',
    template: 'git-repository',
    fields: { provider: 'GitLab', url: 'https://gitlab.example.com/team/app.git' },
    secrets: ['gl-Pass-123'],
  },
  {
    title: 'credentials inside an https URL',
    text: 'https://admin:topsecret@panel.example.com/login',
    type: 'account',
    template: 'login-account',
    fields: { username: 'admin', loginUrl: 'https://panel.example.com/login' },
    secrets: ['topsecret'],
  },
  {
    title: 'two-line table with Chinese headers',
    text: '主机 端口 用户名\n192.168.1.10 22 root',
    type: 'server',
    template: 'server',
    fields: { host: '192.168.1.10', port: 22, username: 'root' },
  },
  {
    title: 'Markdown table',
    text: '| Host | Port | User | Password |\n|---|---|---|---|\n| 10.0.0.1 | 22 | deploy | Adm1n! |',
    type: 'server',
    template: 'server',
    fields: { host: '10.0.0.1', port: 22, username: 'deploy', note: '' },
    secrets: ['Adm1n!'],
  },
  {
    title: 'YAML with quoted keys',
    text: 'redis:\n  "host": cache.internal\n  "port": 6379\n  "db": 3\n  "password": \'y@ml-pw\'',
    type: 'database',
    template: 'cache-service',
    fields: { host: 'cache.internal', port: 6379, databaseIndex: 3 },
    secrets: ['y@ml-pw'],
  },
  {
    title: 'login with a one-time password seed',
    text: 'username: alice\npassword: hunter2\n2FA: JBSWY3DPEHPK3PXPJBSWY3DP',
    type: 'account',
    template: 'login-account',
    fields: { username: 'alice', mfaNote: '' },
    secrets: ['hunter2', 'JBSWY3DPEHPK3PXPJBSWY3DP'],
  },
];

/** Text that is not configuration: [what it is, the text]. */
export const NOT_CONFIGURATION: [string, string][] = [
  ['English prose', 'The database password was rotated last week, so please ask ops for the new one before the release.'],
  ['a sentence starting with a field name', 'Database migration finished at noon without errors'],
  ['prose with a colon late in the sentence', 'We moved the staging server to the new rack today: nothing else changed'],
  ['Chinese prose', '请在下周一之前更换测试服务器的登录密码，谢谢大家的配合。'],
  [
    'a Java stack trace',
    [
      "Caused by: java.sql.SQLException: Access denied for user 'root'@'localhost' (using password: YES)",
      '\tat com.mysql.cj.jdbc.exceptions.SQLError.createSQLException(SQLError.java:129)',
      '\tat com.zaxxer.hikari.pool.HikariPool.getConnection(HikariPool.java:181)',
      '\t... 42 more',
    ].join('\n'),
  ],
  [
    'a Node stack trace',
    'Error: connect ECONNREFUSED 127.0.0.1:5432\n    at TCPConnectWrap.afterConnect [as oncomplete] (node:net:1555:16)',
  ],
  [
    'a Python traceback',
    [
      'Traceback (most recent call last):',
      '  File "/srv/app/db.py", line 12, in connect',
      '    password = os.environ["DB_PASSWORD"]',
      'KeyError: \'DB_PASSWORD\'',
    ].join('\n'),
  ],
  ['a SELECT statement', 'SELECT id, name, password\nFROM users\nWHERE email = \'a@example.com\';'],
  ['an UPDATE statement', "UPDATE users SET password = 'x1' WHERE id = 1;"],
  ['a GRANT statement', "GRANT ALL PRIVILEGES ON shop.* TO 'app'@'%' IDENTIFIED BY 'pw';"],
  ['a JSON log line', '{"level":"info","time":"2024-01-15T10:23:45Z","msg":"db connected","host":"10.0.0.5","user":"app"}'],
  ['a logfmt line', 'level=info ts=2024-01-15T10:23:45Z caller=db.go:42 msg="connected" host=10.0.0.5 user=app'],
  ['timestamped log lines', '2024-01-15T10:23:45.123Z INFO [db] host=db.internal port=5432 user=app\n2024-01-15T10:23:46.001Z WARN [db] retrying'],
  ['an access log line', '203.0.113.9 - admin [15/Jan/2024:10:23:45 +0000] "GET /login HTTP/1.1" 200 512'],
  ['only blank lines and a code fence', '```\n\n```'],
  ['a JSON array', '[\n  {"host": "10.0.0.1", "user": "root"},\n  {"host": "10.0.0.2", "user": "root"}\n]'],
];
