#pragma once

#include <QWidget>

#include "main/critical_operation_state.h"
#include "main/event_sink.h"

class QMenuBar;
class QWebEngineView;
class QWebEnginePage;

namespace zarel {

// The single frameless window "main". Its close button hides it to the
// tray; while a critical operation runs the close is refused instead. Its
// native menu bar starts hidden: the page draws its own title bar.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(const CriticalOperationState& critical, EventSink& events);

  void setPage(QWebEnginePage* page);
  QWebEngineView* view() const { return view_; }
  QMenuBar* menuBar() const { return menuBar_; }
  void setMenuBarVisible(bool visible);
  void showAndFocus();
  void setFullscreen(bool on);
  void startDragging();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const CriticalOperationState& critical_;
  EventSink& events_;
  QWebEngineView* view_;
  QMenuBar* menuBar_;
};

}  // namespace zarel
