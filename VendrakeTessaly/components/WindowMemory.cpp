#include "components/WindowMemory.h"

#include "platform/FreePages.h"

#include <QPixmapCache>
#include <QQmlEngine>

WindowMemory::WindowMemory(QObject* parent)
    : QObject(parent)
{
    m_release.setSingleShot(true);
    m_release.setInterval(0);
    connect(&m_release, &QTimer::timeout, this, [this] {
        // The closed screen's script objects hold its models and their C++ objects until the
        // collector runs: collected first, their memory is among what goes back. A few
        // milliseconds in all, once per closing.
        if (QQmlEngine* engine = qmlEngine(this))
            engine->collectGarbage();
        QPixmapCache::clear();
        returnFreePages();
    });
}

void WindowMemory::releaseAfter(QWindow* window)
{
    if (window)
        connect(window, &QObject::destroyed, &m_release, qOverload<>(&QTimer::start));
}
