#pragma once

#include <QObject>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// What a closed window leaves behind, given back once it is gone: its render thread's freed
// graphics buffers stay resident in the heap's pools, its screen's script objects wait for the
// collector, and the icon images drawn for it stay in the process-wide image cache, where no
// other window reuses them (the screens keep their own images). For QML:
// WindowMemory.releaseAfter(window) before window.destroy().
class WindowMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowMemory(QObject* parent = nullptr);

    // After window's destruction, in the next turn of the event loop: windows that go together
    // (a sheet and the sheets over it) are released once.
    Q_INVOKABLE void releaseAfter(QWindow* window);

private:
    QTimer m_release;
};
