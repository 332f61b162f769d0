#pragma once

#include "TestEnvironment.h"
#include "components/QmlServices.h"
#include "components/ScreenSetup.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// Loads a screen offscreen and drives it like a user: find items by objectName in every
// window (sheets included), click, type, read texts. Construct it inside the test function:
// it makes QML warnings of broken bindings fail the test. Provide the services the screen
// reaches (services().provide(...)) before loading it.
class ScreenHarness {
public:
    ScreenHarness();
    ~ScreenHarness();

    QQmlEngine& engine() { return *m_engine; }
    QmlServices& services() { return QmlServices::of(*m_engine); }

    // Loads qrc:/VendrakeTessaly/<path> into a new window of the given size and shows it.
    QQuickItem* load(const QString& path, const QVariantMap& properties = {}, QSize size = QSize(800, 600));
    // Same for QML text written by the test (it may import VendrakeTessaly).
    QQuickItem* loadInline(const QByteArray& qml, const QVariantMap& properties = {}, QSize size = QSize(800, 600));

    // Loads a presenter written by the test, raises its flag and waits until the named sheet is
    // shown; nullptr when a step fails.
    QQuickWindow* presentSheet(const QByteArray& presenter, const char* flag, const QString& sheetName);
    // A presenter as the dashboard's: one sheet, "screenSheet", in the given frame, showing a
    // screen of the checks, screens or VPN modules while the presenter's "showing" is true.
    static QByteArray dashboardSheet(const QString& screenType, QSize frame);

    QQuickItem* root() const { return m_root; }
    QQuickWindow* window() const { return m_window.get(); }

    // The first object with this objectName in any visible window, or nullptr.
    QObject* find(const QString& objectName) const;
    template <class T> T* find(const QString& objectName) const { return qobject_cast<T*>(find(objectName)); }
    QQuickItem* item(const QString& objectName) const { return find<QQuickItem>(objectName); }
    // The first item with this objectName inside a window or an item: screens in different
    // sheets use the same names ("doneButton").
    static QQuickItem* itemIn(QObject* scope, const QString& objectName);
    // The shown items with this objectName under the scope, from the top down as they are laid
    // out. A positioner places an item it has just been given only at the window's next polish
    // (until then the item stands at the top), so this waits for the pending layout first.
    static QList<QQuickItem*> shownItemsIn(QQuickItem* scope, const QString& objectName);
    // Waits until no item of the item's window is left to lay out; false if that does not come.
    static bool laidOut(const QQuickItem* item);
    // The window of the open Sheet with this objectName, or nullptr while it is closed: a sheet
    // makes its window at each opening and destroys it at each closing, so hold it in a QPointer
    // across a closing.
    QQuickWindow* sheetWindow(const QString& sheetName) const { return windowOf(find(sheetName)); }
    static QQuickWindow* windowOf(const QObject* sheet);
    // A window's size; an invalid size once it is gone, so that a sheet closed too early fails
    // the comparison instead of the test.
    static QSize sizeOf(const QWindow* window) { return window ? window->size() : QSize(); }

    // Clicks the centre of a visible, enabled item, scrolled into view first; false when there
    // is none.
    bool click(const QString& objectName);
    static bool click(QQuickItem* target);
    // Gives the item active focus and types the text; false when there is none.
    bool type(const QString& objectName, const QString& text);
    // The item's "text" property.
    QString text(const QString& objectName) const;
    // The value of any property of the named object.
    QVariant property(const QString& objectName, const char* name) const;

    // A singleton of a module ("VendrakeTessaly.screens"), as QML sees it.
    template <class T> T* singleton(const char* uri, const char* typeName)
    {
        return m_engine->singletonInstance<T*>(qmlTypeId(uri, 1, 0, typeName));
    }

private:
    QQuickItem* show(QObject* created, QSize size);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_root = nullptr;
};

// Stands in for the desktop's handlers: whatever a screen asks the desktop to open lands here.
//     QDesktopServices::setUrlHandler("https", &opened, "open");
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The names among `flags` whose boolean property is true on the object: the presenter's
// sheet flags that are raised.
template <size_t N> QStringList raisedFlags(const QObject* object, const char* const (&flags)[N])
{
    QStringList raised;
    for (const char* flag : flags)
        if (object->property(flag).toBool())
            raised << QString::fromLatin1(flag);
    return raised;
}

// The main of a test that shows screens: a private environment first, then the application
// object set up as the app's, then the test object.
#define VENDRAKE_TEST_MAIN_GUI(TestObject)                      \
    int main(int argc, char* argv[])                            \
    {                                                           \
        TestEnvironment environment;                            \
        prepareScreenAttributes();                              \
        QGuiApplication app(argc, argv);                        \
        configureApplication(app);                              \
        TestObject test;                                        \
        return QTest::qExec(&test, argc, argv);                 \
    }
