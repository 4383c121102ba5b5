/*
 * Links the media code's main-thread queue to Qt: one callback posts RunQueuedCalls onto the
 * application's event loop, the other processes pending events.
 */
#include "widgets/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "media/main_thread.h"

namespace tavo {

void InstallQtMainThreadDispatcher() {
  SetMainThread();
  SetMainThreadDispatcher({
      [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { RunQueuedCalls(); }, Qt::QueuedConnection);
      },
      [] { QCoreApplication::processEvents(QEventLoop::AllEvents); },
  });
}

}  // namespace tavo
