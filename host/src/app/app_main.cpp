// The desktop app: one frameless window whose web view shows the embedded
// web application, a tray icon, and the command catalogue on a web channel.
#include <sodium.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMetaObject>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app_menu_bar.h"
#include "app/asset_scheme_handler.h"
#include "app/host_channel.h"
#include "app/main_window.h"
#include "app/qt_app_window.h"
#include "app/qt_clipboard.h"
#include "app/qt_dialogs.h"
#include "app/qt_event_sink.h"
#include "app/single_instance.h"
#include "app/system_url_opener.h"
#include "app/tray.h"
#include "app/unix_signals.h"
#include "app/vault_scheme_handler.h"
#include "app/web_page.h"
#include "app/window_style.h"
#include "main/app_commands.h"
#include "main/app_identity.h"
#include "main/command_catalogue.h"
#include "main/devtools_address.h"
#include "main/process_hardening.h"
#include "main/quit_sequence.h"
#include "s3/s3_commands.h"
#include "store/local_storage_rewrite.h"
#include "update/update_public_key.h"
#include "update/update_service.h"

namespace {

constexpr const char* kDevToolsVariable = "QTWEBENGINE_REMOTE_DEBUGGING";

// The DevTools port exists only when asked for, and only on loopback.
void restrictDevToolsToLoopback() {
  const char* requested = std::getenv(kDevToolsVariable);
  if (!requested) return;
  if (auto address = zarel::loopbackDevToolsAddress(requested)) {
    setenv(kDevToolsVariable, address->c_str(), 1);
  } else {
    std::cerr << kDevToolsVariable << " must name a loopback port; DevTools stay off\n";
    unsetenv(kDevToolsVariable);
  }
}

void registerSchemes() {
  QWebEngineUrlScheme app(zarel::kAppScheme);
  app.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  app.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(app);
  // Vault bytes for the app page; its handler refuses every other origin.
  QWebEngineUrlScheme vault(zarel::kVaultScheme);
  vault.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  vault.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(vault);
}

const char* architectureName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
  return "unknown";
#endif
}

const char* platformName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

// A system word as it may stand in the script: letters, digits, dots, dashes and underscores.
QString scriptWord(const QString& text) {
  QString word;
  for (QChar c : text) {
    if (c.isLetterOrNumber() || c == '.' || c == '-' || c == '_') word += c;
  }
  return word.left(40);
}

// Runs before any page script: loads the web channel client and publishes
// the host object's promise, on the app origin only.
QWebEngineScript bridgeBootstrapScript() {
  QFile client(":/qtwebchannel/qwebchannel.js");
  client.open(QIODevice::ReadOnly);
  QString source = QString::fromUtf8(client.readAll());
  source += QStringLiteral(R"JS(
;(function () {
  if (location.protocol !== '%1:' || location.host !== '%2') return;
  var ready = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      resolve(channel.objects.zarelHost);
    });
  });
  Object.defineProperty(window, '__ZAREL_NATIVE__', {
    value: Object.freeze({ platform: '%3', osVersion: '%5', arch: '%6', hostMajorVersion: '2', ready: ready, vaultFilesUrl: '%4' }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS")
                .arg(zarel::appStartUrl().scheme(), zarel::appStartUrl().authority(), platformName(), zarel::kVaultFilesUrl,
                     scriptWord(QSysInfo::productVersion()), scriptWord(QSysInfo::currentCpuArchitecture()));
  QWebEngineScript script;
  script.setName("zarel-bridge-bootstrap");
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

// A page that loads anew, or whose renderer died, can no longer end the
// operation it began: the window must not stay impossible to close. A dead
// renderer's page is loaded again rather than left blank.
void endCriticalOperationWithThePage(QWebEnginePage& page, zarel::CriticalOperationState& critical) {
  QObject::connect(&page, &QWebEnginePage::loadStarted, &page, [&critical] { critical.set(false, std::nullopt); });
  QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &page,
                   [&critical, &page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                     critical.set(false, std::nullopt);
                     if (status == QWebEnginePage::NormalTerminationStatus) return;
                     QTimer::singleShot(0, &page, [&page] { page.triggerAction(QWebEnginePage::Reload); });
                   });
}

// Everything the running app holds, torn down (the page, the watcher, the
// workers) before main decides whether to start again.
int runApp(QApplication& app) {
  const QString dataDir = QString::fromStdString(zarel::resolveAppDataDir().string());
  zarel::SingleInstance instance(dataDir);
  switch (instance.claim()) {
    case zarel::SingleInstance::Claim::Run:
      break;
    case zarel::SingleInstance::Claim::Forwarded:
      std::cerr << "Zarel is already running: its window was brought forward\n";
      return 0;
    case zarel::SingleInstance::Claim::StillEnding:
      std::cerr << "Zarel is still ending: start it again in a moment\n";
      return 1;
  }

  zarel::KeyValueStore store(zarel::resolveAppDataDir);
  zarel::VaultFiles vault(store);
  zarel::DocumentFiles documents(zarel::resolveAppDataDir);
  zarel::CriticalOperationState critical;
  zarel::QtEventSink events;
  zarel::MainWindow window(critical, events);
  std::unique_ptr<zarel::DialogService> dialogs = std::make_unique<zarel::QtDialogs>(window);
  if (auto answers = zarel::AnsweredDialogs::answersFileFromEnvironment()) {
    dialogs = std::make_unique<zarel::AnsweredDialogs>(*answers);
  }
  zarel::SystemUrlOpener opener;
  zarel::QtClipboard clipboard;
  // Stopped before the window goes: its thread sends through the window's channel.
  zarel::VaultWatcher watcher(events);
  // Every way out passes here: a critical operation refuses all but a
  // relaunch, and the page saves what it has before the app ends.
  zarel::QuitSequence quit(
      critical, events, [](int code) { QApplication::exit(code); },
      [&app](std::chrono::milliseconds after, std::function<void()> then) {
        QTimer::singleShot(after, &app, std::move(then));
      });
  instance.answerEndingWhile([&quit] { return quit.ending(); });

  // Before the web engine opens it (the single instance holds nothing else open).
  zarel::rewriteLocalStorageIfAsked(
      store, zarel::resolveAppDataDir() / "webview" / "Local Storage" / "leveldb", std::cerr);
  auto* profile = new QWebEngineProfile("zarel", &app);
  profile->setPersistentStoragePath(dataDir + "/webview");
  profile->setCachePath(dataDir + "/webview-cache");
  profile->installUrlSchemeHandler(zarel::kAppScheme,
                                   new zarel::AssetSchemeHandler(zarel::webAssets(), profile));
  profile->installUrlSchemeHandler(zarel::kVaultScheme, new zarel::VaultSchemeHandler(vault, profile));
  auto* page = new zarel::WebPage(profile, opener, &window);
  endCriticalOperationWithThePage(*page, critical);

  auto requestExit = [&quit](int code) { quit.request(code); };
  zarel::QtAppWindow appWindow(window, *page);
  const zarel::AppCommands appCommands(critical, events, &appWindow, requestExit,
                                       [&quit](std::function<void()> then) { quit.afterPageSaved(std::move(then)); });
  zarel::AppMenuBar menu(window, *page, appCommands);
  const auto buildMenu = [&menu, &store] { menu.build(zarel::menuLabels(zarel::currentMenuLanguage(store))); };
  buildMenu();

  zarel::UpdateService updates(
      store,
      {zarel::kUpdatePublicKey, zarel::kProductVersion, platformName(), architectureName(),
       QCoreApplication::applicationFilePath().toStdString(),
       [] {
         const std::filesystem::path folder = zarel::resolveAppDataDir() / "updates";
         zarel::createPrivateFolder(folder);
         return folder;
       }},
      zarel::trustedTransport());

  zarel::HostServices services{store,    vault,  documents, critical, events,
                               *dialogs, opener, std::cerr, watcher,  [&quit] { quit.pageSaved(); },
                               clipboard};
  services.updates = &updates;
  services.relaunch = [&quit] { quit.request(zarel::kRelaunchExitCode); };
  services.window = &appWindow;
  services.appCommands = &appCommands;
  services.languageChanged = buildMenu;
  // Declared after everything its handlers use, so its workers stop first.
  zarel::CommandDispatcher dispatcher(4, [&app](std::function<void()> task) {
    QMetaObject::invokeMethod(&app, std::move(task), Qt::QueuedConnection);
  });
  zarel::registerHostCommands(dispatcher, services);

  auto* host = new zarel::HostChannel(dispatcher, window, &window);
  events.attach(host);
  zarel::watchStoredVaultRoot(store, watcher);
  auto* channel = new QWebChannel(page);
  channel->registerObject("zarelHost", host);
  page->setWebChannel(channel);
  page->scripts().insert(bridgeBootstrapScript());
  window.setPage(page);

  const std::string styleError = zarel::applyMainWindowStyle(window);
  if (!styleError.empty()) std::cerr << "failed to apply main window style: " << styleError << '\n';

  zarel::routeTerminationSignals([requestExit] { requestExit(0); });
  zarel::Tray tray(zarel::trayLabels(zarel::currentMenuLanguage(store)), window, critical,
                   requestExit);
  QObject::connect(&instance, &zarel::SingleInstance::activationRequested, &window,
                   [&window] { window.showAndFocus(); });

  page->load(zarel::appStartUrl());
  window.show();
  const int exitCode = QApplication::exec();
  instance.stopAnswering();
  // A transfer still running would hold the worker pool's join below.
  zarel::cancelS3Transfers();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything holds a secret; the web engine's processes inherit the core limit.
  if (const std::string failed = zarel::keepMemoryOutOfDumps(); !failed.empty()) {
    std::cerr << "could not keep memory out of core dumps: " << failed << '\n';
  }
  restrictDevToolsToLoopback();
  registerSchemes();
  int exitCode = 0;
  QString program;
  QStringList arguments;
  {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(zarel::kProductName);
    QApplication::setApplicationVersion(zarel::kProductVersion);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(":/zarel/icon.png"));
    if (QApplication::windowIcon().isNull()) qFatal("default icon");
    if (sodium_init() < 0) qFatal("libsodium failed to initialise");
    program = QCoreApplication::applicationFilePath();
    arguments = QCoreApplication::arguments().mid(1);
    exitCode = runApp(app);
  }
  // A relaunch (after an update) starts the program anew once this one let
  // go of everything, its single-instance lock included.
  if (exitCode != zarel::kRelaunchExitCode) return exitCode;
  if (!QProcess::startDetached(program, arguments)) {
    std::cerr << "could not start Zarel again\n";
    return 1;
  }
  return 0;
}
