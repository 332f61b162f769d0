#include "components/WindowMemory.h"

#include "platform/FreePages.h"

#include <QPixmapCache>

WindowMemory::WindowMemory(QObject* parent)
    : QObject(parent)
{
    m_release.setSingleShot(true);
    m_release.setInterval(0);
    connect(&m_release, &QTimer::timeout, this, [] {
        QPixmapCache::clear();
        returnFreePages();
    });
}

void WindowMemory::releaseAfter(QWindow* window)
{
    if (window)
        connect(window, &QObject::destroyed, &m_release, qOverload<>(&QTimer::start));
}
