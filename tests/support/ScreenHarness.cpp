/*
 * Puts QML into a real window, finds objects in it by objectName and drives them with mouse and
 * key events. load() and loadInline() both end in show(), which gives the created root a new
 * window and waits until it is exposed. Look-ups go through the application's visible windows, not
 * just that one, so a sheet with a window of its own is found as well. presentSheet() relies on
 * this: it loads a presenter, sets its flag and waits for the sheet's window.
 */
#include "ScreenHarness.h"

#include "components/ScreenSetup.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtQuickTest/quicktest.h>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Depth first, the first match wins. Visual children and QObject children are separate trees that
// may overlap, so both are walked, and seen keeps an object from being searched twice. A hidden
// item still matches as long as it has a window.
QObject* findIn(QObject* root, const QString& objectName, QSet<QObject*>& seen)
{
    if (!root || seen.contains(root))
        return nullptr;
    seen.insert(root);
    auto* item = qobject_cast<QQuickItem*>(root);
    // An item a Loader has let go of stays a child until its deferred deletion: not on screen.
    if (root->objectName() == objectName && (!item || item->window()))
        return root;
    if (item) {
        const auto childItems = item->childItems();
        for (QQuickItem* child : childItems)
            if (QObject* found = findIn(child, objectName, seen))
                return found;
    }
    const auto children = root->children();
    for (QObject* child : children)
        if (QObject* found = findIn(child, objectName, seen))
            return found;
    return nullptr;
}

// Scrolls every flickable the item sits in so that the item is in view, as a user would
// before clicking it.
void scrollIntoView(QQuickItem* target)
{
    // Goes on to the outermost ancestor, since flickables can be nested.
    for (QQuickItem* ancestor = target->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (!ancestor->inherits("QQuickFlickable"))
            continue;
        auto* content = ancestor->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        // Measured in the content item, which itself moves when scrolled, so the area can be
        // compared with contentY directly.
        const QRectF area = target->mapRectToItem(content, QRectF(0, 0, target->width(), target->height()));
        const qreal viewTop = ancestor->property("contentY").toReal();
        const qreal viewHeight = ancestor->height();
        if (area.top() >= viewTop && area.bottom() <= viewTop + viewHeight)
            continue;
        const qreal maxY = qMax<qreal>(0, ancestor->property("contentHeight").toReal() - viewHeight);
        // Centres the item within the scroll range. An item from 900 to 940 in a 400 high view of
        // 1000 high content asks for 920 - 200 = 720 and gets the limit, 600.
        ancestor->setProperty("contentY", qBound<qreal>(0, area.center().y() - viewHeight / 2, maxY));
    }
}

void collectShown(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& items)
{
    // A hidden item hides everything below it, so the whole branch is skipped.
    if (!item->isVisible())
        return;
    if (item->objectName() == objectName)
        items.append(item);
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectShown(child, objectName, items);
}

} // namespace

ScreenHarness::ScreenHarness()
    : m_engine(std::make_unique<QQmlEngine>())
{
    // A broken binding only prints a warning; without this a test would pass without testing.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("ReferenceError|TypeError|is not a type|Unable to assign|Cannot assign|Unknown symbol")));
    prepareEngine(*m_engine);
}

ScreenHarness::~ScreenHarness()
{
    // The root goes first, while the window it is shown in and the engine behind its bindings
    // still exist; the engine, a member, outlives this body.
    if (m_root)
        delete m_root;
    if (m_window) {
        // A window's destructor empties Qt Quick's image cache only after the scene graph has
        // let the window go, so the textures of those images wait for a frame that never comes
        // and the leak check reports them. Empty the cache while the window lives and render
        // once, which frees them.
        m_window->releaseResources();
        (void)m_window->grabWindow();
    }
    m_window.reset();
}

QQuickItem* ScreenHarness::load(const QString& path, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/VendrakeTessaly/") + path));
    if (component.isError()) {
        for (const QQmlError& error : component.errors()) qWarning("%s", qUtf8Printable(error.toString()));
        return nullptr;
    }
    return show(component.createWithInitialProperties(properties), size);
}

QQuickItem* ScreenHarness::loadInline(const QByteArray& qml, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get());
    // The address names no real file; it is the base from which relative imports and file names in
    // the inline QML are resolved.
    component.setData(qml, QUrl(QStringLiteral("qrc:/VendrakeTessaly/tests/Inline.qml")));
    if (component.isError()) {
        for (const QQmlError& error : component.errors()) qWarning("%s", qUtf8Printable(error.toString()));
        return nullptr;
    }
    return show(component.createWithInitialProperties(properties), size);
}

QQuickItem* ScreenHarness::show(QObject* created, QSize size)
{
    auto* item = qobject_cast<QQuickItem*>(created);
    // Also reached with null, when creation failed; deleting null does nothing.
    if (!item) {
        delete created;
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    m_window->setColor(Qt::black);
    // This sets the visual parent only. The window does not own the item, which is why the
    // destructor deletes it.
    item->setParentItem(m_window->contentItem());
    item->setSize(size);
    m_root = item;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return item;
}

QObject* ScreenHarness::find(const QString& objectName) const
{
    QSet<QObject*> seen;
    const auto windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        // Hidden windows are passed over, so a sheet that has been closed is not found.
        if (!quickWindow || !quickWindow->isVisible())
            continue;
        if (QObject* found = findIn(quickWindow->contentItem(), objectName, seen))
            return found;
    }
    return nullptr;
}

QQuickItem* ScreenHarness::itemIn(QObject* scope, const QString& objectName)
{
    if (auto* window = qobject_cast<QQuickWindow*>(scope))
        scope = window->contentItem();
    QSet<QObject*> seen;
    // The first object of that name decides: if it is not an item, the result is null even when an
    // item of the same name comes later.
    return qobject_cast<QQuickItem*>(findIn(scope, objectName, seen));
}

bool ScreenHarness::laidOut(const QQuickItem* item)
{
    // Layouts place their items during polish, so positions read earlier may be out of date. False
    // without an item or a window, or when polishing does not finish in time.
    return item && item->window() && QQuickTest::qWaitForPolish(item->window());
}

QList<QQuickItem*> ScreenHarness::shownItemsIn(QQuickItem* scope, const QString& objectName)
{
    QList<QQuickItem*> items;
    // Items are listed either way: a layout that never settles shows as rows out of order.
    laidOut(scope);
    collectShown(scope, objectName, items);
    // Child order need not match the order on screen, so items are sorted by their top edge in the
    // scene; those at the same height stay in the order found. scope must not be null.
    std::stable_sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return items;
}

QQuickWindow* ScreenHarness::windowOf(const QObject* sheet)
{
    return sheet ? sheet->property("window").value<QQuickWindow*>() : nullptr;
}

bool ScreenHarness::click(const QString& objectName)
{
    return click(item(objectName));
}

bool ScreenHarness::click(QQuickItem* target)
{
    // Refuses what a user could not click. True means that the click was sent, not that the target
    // took it: an item lying on top may receive it.
    if (!target || !target->isVisible() || !target->isEnabled() || !target->window())
        return false;
    QQuickWindow* window = target->window();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    scrollIntoView(target);
    // Worked out after scrolling, which moves the item.
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

QQuickWindow* ScreenHarness::presentSheet(const QByteArray& presenter, const char* flag, const QString& sheetName)
{
    QQuickItem* presenterRoot = loadInline(presenter);
    if (!presenterRoot)
        return nullptr;
    // Set only once the presenter's window is exposed, so the sheet opens from a running screen.
    presenterRoot->setProperty(flag, true);
    QQuickWindow* sheet = sheetWindow(sheetName);
    return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
}

QByteArray ScreenHarness::dashboardSheet(const QString& screenType, QSize frame)
{
    // For presentSheet() the flag is "showing" and the sheet's name "screenSheet". Each arg()
    // fills the lowest marker left, so the order must stay width, height, screen type.
    return QStringLiteral(R"(
        import QtQuick
        import VendrakeTessaly.checks
        import VendrakeTessaly.screens
        import VendrakeTessaly.components
        import VendrakeTessaly.vpn
        Item {
            property alias showing: screenSheet.presented
            Sheet {
                id: screenSheet
                objectName: "screenSheet"
                minimumWidth: %1
                minimumHeight: %2
                content: Component { %3 {} }
            }
        }
    )").arg(frame.width()).arg(frame.height()).arg(screenType).toUtf8();
}

bool ScreenHarness::type(const QString& objectName, const QString& text)
{
    QQuickItem* target = item(objectName);
    if (!target || !target->isVisible() || !target->isEnabled() || !target->window())
        return false;
    QQuickWindow* window = target->window();
    // Key events are sent to the window, which hands them to the item with active focus, so the
    // window must be active and the target focused first.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    target->forceActiveFocus();
    // QTest has no keyClicks for windows; send text events so any script can be typed.
    for (const QChar ch : text) {
        // Only the text counts here; handlers that look for a key code, such as Return, do not
        // react. A character outside the basic plane goes out as two events, one for each half.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QGuiApplication::sendEvent(window, &release);
    }
    return true;
}

QString ScreenHarness::text(const QString& objectName) const
{
    return property(objectName, "text").toString();
}

QVariant ScreenHarness::property(const QString& objectName, const char* name) const
{
    QObject* object = find(objectName);
    // A missing object gives an invalid QVariant, which text() turns into an empty string, the
    // same as for an object with no text.
    return object ? object->property(name) : QVariant();
}
