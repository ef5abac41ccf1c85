/*
 * Builds a frameless, translucent top-level widget around a web view with a cut-down context menu,
 * and decides what close and resize events lead to. A close event is never accepted here: it is
 * ignored first, and then the critical-operation state settles whether the window hides or stays.
 * Resizes go out through the event sink. The state and the sink are held by reference, so both
 * must outlive the window.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace zarel {

namespace {

// The page's context menu offers editing only: navigating, reloading past
// the save before a reload, saving or viewing the page and the inspector are
// not the page's to offer.
class AppWebView : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    static const QList<QWebEnginePage::WebAction> editing = {
        QWebEnginePage::Undo,      QWebEnginePage::Redo,  QWebEnginePage::Cut,
        QWebEnginePage::Copy,      QWebEnginePage::Paste, QWebEnginePage::PasteAndMatchStyle,
        QWebEnginePage::SelectAll, QWebEnginePage::CopyLinkToClipboard};
    QList<QAction*> allowed;
    // pageAction returns the page's own action objects, which the standard menu is also built
    // from, so comparing pointers below is enough.
    for (QWebEnginePage::WebAction action : editing) allowed.push_back(pageAction(action));
    QMenu* standard = createStandardContextMenu();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : standard->actions()) {
      if (allowed.contains(action)) menu->addAction(action);
    }
    // The kept actions belong to the page, so deleting this menu leaves them usable in the new
    // one.
    delete standard;
    // A menu that is never shown is never closed either, so WA_DeleteOnClose would not free an
    // empty one.
    if (menu->actions().isEmpty()) {
      delete menu;
      return;
    }
    menu->popup(event->globalPos());
  }
};

}  // namespace

MainWindow::MainWindow(const CriticalOperationState& critical, EventSink& events)
    : critical_(critical), events_(events), view_(new AppWebView(this)), menuBar_(new QMenuBar(this)) {
  setObjectName("main");
  setWindowTitle(QString());
  setWindowFlag(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumSize(800, 600);
  resize(1200, 800);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar_);
  menuBar_->hide();
  layout->addWidget(view_);
  setAcceptDrops(true);
}

void MainWindow::setPage(QWebEnginePage* page) {
  // A page paints an opaque background by default, which would cover the window's translucency.
  page->setBackgroundColor(Qt::transparent);
  view_->setPage(page);
}

void MainWindow::setMenuBarVisible(bool visible) { menuBar_->setVisible(visible); }

void MainWindow::showAndFocus() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::setFullscreen(bool on) {
  // Without this check, asking for false on a merely maximized window would reach showNormal() and
  // shrink it.
  if (on == isFullScreen()) return;
  on ? showFullScreen() : showNormal();
}

void MainWindow::startDragging() {
  // The native handle is null until the window has been created, and then there is nothing to
  // move.
  if (QWindow* handle = windowHandle()) handle->startSystemMove();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (critical_.blockIfCritical("close-window", events_)) return;
  hide();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Sizes are in device-independent pixels: at a scale of 2, a width of 1200 covers 2400 physical
  // pixels.
  events_.send("window-resized", {{"width", width()}, {"height", height()}});
}

}  // namespace zarel
