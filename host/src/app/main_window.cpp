/*
 * Hosts the web view as the window's whole content and ties window events to the rest of the app.
 * Closing only ever hides the window, so the page lives on, and each resize is reported to the
 * event sink.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace zarel {

MainWindow::MainWindow(const CriticalOperationState& critical, EventSink& events)
    : critical_(critical), events_(events), view_(new QWebEngineView(this)) {
  setObjectName("main");
  setWindowTitle(QString());
  setWindowFlag(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumSize(800, 600);
  resize(1200, 800);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setAcceptDrops(true);
}

void MainWindow::setPage(QWebEnginePage* page) {
  // Without this the page would paint its own opaque backdrop over the translucent window.
  page->setBackgroundColor(Qt::transparent);
  view_->setPage(page);
}

void MainWindow::showAndFocus() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::setFullscreen(bool on) {
  // Leaving full screen goes through showNormal(), which would also shrink a maximized window; a
  // window not in full screen is therefore left alone.
  if (on == isFullScreen()) return;
  on ? showFullScreen() : showNormal();
}

void MainWindow::startDragging() {
  // There is no native handle until the window has been created.
  if (QWindow* handle = windowHandle()) handle->startSystemMove();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Ignored on both paths, so Qt never carries out the close itself.
  event->ignore();
  if (critical_.blockIfCritical("close-window", events_)) return;
  hide();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  events_.send("window-resized", {{"width", width()}, {"height", height()}});
}

}  // namespace zarel
