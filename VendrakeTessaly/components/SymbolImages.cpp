/*
 * Turns a symbol name, with an optional colour, into an image for QML. One hash, built once and
 * shared by the functions below, gives a known symbol either the name of a theme icon or the
 * resource path of a bundled SVG. An image request is cut into symbol and colour, the symbol is
 * looked up in that hash, and the icon found is drawn at the wanted size and then painted over
 * with the colour. Unknown symbols, icons that yield no picture and absent colours each have a
 * fallback.
 */
#include "components/SymbolImages.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QUrlQuery>

namespace {

// symbol name → theme icon (Adwaita symbolic icons tint cleanly) or bundled SVG.
const QHash<QString, QString>& table()
{
    // Built by the first call; later calls just read it. Keys match exactly, case included, so
    // "trash" and "trash.fill" need a row each although both lead to user-trash-symbolic. The form
    // of the value decides how it is loaded: requestImage takes a leading colon as a resource path
    // and anything else as a theme icon name. A value must not be empty, since iconFor uses the
    // empty string to say that a symbol is absent. Of two rows with the same key, the later would
    // win.
    static const QHash<QString, QString> entries = {
        {QStringLiteral("arrow.backward.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/arrow.backward.circle.fill.svg")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/arrow.down.circle.fill.svg")},
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), QStringLiteral("emblem-synchronizing-symbolic")},
        {QStringLiteral("arrow.up.right"), QStringLiteral(":/VendrakeTessaly/resources/symbols/arrow.up.right.svg")},
        {QStringLiteral("bandage.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/bandage.fill.svg")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("bolt.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/bolt.fill.svg")},
        {QStringLiteral("book.fill"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("auth-face-symbolic")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/checkmark.shield.fill.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("circle"), QStringLiteral(":/VendrakeTessaly/resources/symbols/circle.svg")},
        {QStringLiteral("clock.badge.checkmark.fill"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("clock.fill"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("envelope.fill"), QStringLiteral("mail-unread-symbolic")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/exclamationmark.circle.fill.svg")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("faceid"), QStringLiteral("auth-face-symbolic")},
        {QStringLiteral("globe"), QStringLiteral(":/VendrakeTessaly/resources/symbols/globe.svg")},
        {QStringLiteral("globe.asia.australia.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/globe.asia.australia.fill.svg")},
        {QStringLiteral("info.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/info.circle.fill.svg")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("laptopcomputer.and.iphone"), QStringLiteral(":/VendrakeTessaly/resources/symbols/laptopcomputer.and.iphone.svg")},
        {QStringLiteral("link.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/link.circle.fill.svg")},
        {QStringLiteral("lock.fill"), QStringLiteral("system-lock-screen-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/magnifyingglass.circle.fill.svg")},
        {QStringLiteral("network.badge.shield.half.filled"), QStringLiteral("network-vpn-symbolic")},
        {QStringLiteral("person.circle.fill"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("phone.fill"), QStringLiteral("call-start-symbolic")},
        {QStringLiteral("play.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/play.circle.fill.svg")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("photo.fill"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/questionmark.circle.fill.svg")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("shield.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/shield.fill.svg")},
        {QStringLiteral("shield.slash.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/shield.slash.fill.svg")},
        {QStringLiteral("slash.circle.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/slash.circle.fill.svg")},
        {QStringLiteral("sparkles"), QStringLiteral(":/VendrakeTessaly/resources/symbols/sparkles.svg")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("trash.fill"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless-signal-excellent-symbolic")},
        {QStringLiteral("wifi.slash"), QStringLiteral("network-wireless-disabled-symbolic")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("preferences-other-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("gauge.with.dots.needle.bottom.50percent"), QStringLiteral("power-profile-balanced-symbolic")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("bluetooth-active-symbolic")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("network-server-symbolic")},
        {QStringLiteral("wifi.router.fill"), QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("key.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("moon.circle.fill"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("network"), QStringLiteral("network-wired-symbolic")},
        {QStringLiteral("battery.100"), QStringLiteral("battery-full-symbolic")},
        {QStringLiteral("battery.100.bolt"), QStringLiteral("battery-full-charging-symbolic")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-web-symbolic")},
        {QStringLiteral("cpu"), QStringLiteral("applications-system-symbolic")},
        {QStringLiteral("display"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("iphone.gen3"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("location.fill"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("memorychip"), QStringLiteral("media-flash-symbolic")},
        {QStringLiteral("memorychip.fill"), QStringLiteral("media-flash-symbolic")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("tag.fill"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("doc.fill"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("gear"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("security-medium-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless-hotspot-symbolic")},
        {QStringLiteral("doc.badge.clock"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("clock.badge.checkmark"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("security-low-symbolic")},
        {QStringLiteral("brain.fill"), QStringLiteral("applications-science-symbolic")},
        {QStringLiteral("waveform.circle.fill"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("cpu.fill"), QStringLiteral("applications-system-symbolic")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("x-office-spreadsheet-symbolic")},
        {QStringLiteral("cloud.fill"), QStringLiteral("weather-overcast-symbolic")},
        {QStringLiteral("bell.fill"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-medium-symbolic")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("changes-allow-symbolic")},
        {QStringLiteral("eye.slash.fill"), QStringLiteral("view-conceal-symbolic")},
        {QStringLiteral("wifi.router"), QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("iphone"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("cable.connector"), QStringLiteral("network-wired-symbolic")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblem-synchronizing-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("pause.circle"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("play.circle"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("media-playback-stop-symbolic")},
        {QStringLiteral("bolt.horizontal.fill"), QStringLiteral("bluetooth-symbolic")},
        {QStringLiteral("network.slash"), QStringLiteral("network-offline-symbolic")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("network-transmit-receive-symbolic")},
        {QStringLiteral("star.fill"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("trash.circle.fill"), QStringLiteral("user-trash-full-symbolic")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-app-grid-symbolic")},
    };
    return entries;
}

} // namespace

namespace SymbolTable {

QString iconFor(const QString& symbol)
{
    // value() gives a default-built, empty QString for an absent key, so callers can test the
    // result without asking contains() first.
    return table().value(symbol);
}

// Agrees with iconFor, as no row has an empty value. Unlike an image request it prints no warning,
// so it suits checking a name beforehand.
bool contains(const QString& symbol)
{
    return table().contains(symbol);
}

// The names come in the hash's own order, not that of the rows above, and Qt seeds its hashes per
// process, so the order can change from run to run. Sort the list before showing or comparing it.
QStringList symbols()
{
    return table().keys();
}

} // namespace SymbolTable

// The Image type makes Qt call requestImage. The Pixmap type would make it call requestPixmap
// instead, which this class does not override.
SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

// The id still carries the query, so the method parses it itself. For "bolt.fill?color=%23ff0000"
// the question mark is at index 9: the symbol is "bolt.fill", the query "color=%23ff0000" and the
// tint pure red.
QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype queryStart = id.indexOf(QLatin1Char('?'));
    // Without a question mark queryStart is -1, and left() with a negative length gives the whole
    // string, so a bare symbol needs no branch here.
    const QString symbol = id.left(queryStart);
    // Here the branch is needed: with -1, mid() would start at 0 and the symbol itself would be
    // parsed as a query.
    const QUrlQuery query(queryStart < 0 ? QString() : id.mid(queryStart + 1));
    // Full decoding turns "%23" back into "#", which a URL may carry encoded because a bare one
    // starts its fragment. An absent or unreadable colour makes an invalid QColor, which leaves
    // the icon untinted below.
    const QColor tint(query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));

    QString iconName = SymbolTable::iconFor(symbol);
    // Covers an empty symbol as well, which has no row. The warning comes once per request, not
    // once per symbol.
    if (iconName.isEmpty()) {
        qWarning("Unknown symbol \"%s\": add it to the symbol table", qUtf8Printable(symbol));
        iconName = QStringLiteral("image-missing-symbolic");
    }
    // The two loaders are not interchangeable: QIcon's constructor takes a file or resource path,
    // while fromTheme searches the icon theme by name. If the theme lacks the name, the icon is
    // null without any error, and the null image test below catches it.
    const QIcon icon = iconName.startsWith(QLatin1Char(':')) ? QIcon(iconName) : QIcon::fromTheme(iconName);

    // Both sides must be above zero. A request that fixes just one of them, such as 24 by 0,
    // counts as empty and gets the 64 by 64 default.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(64, 64);
    // The conversion gives the picture an alpha channel whatever format the pixmap had, and the
    // tinting depends on it. A null pixmap passes through the whole chain as a null image, so one
    // test afterwards is enough.
    QImage image = icon.pixmap(target).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A painter cannot open on a null image, and Qt Quick treats a null result as a failed load.
    // The fill is needed because a new QImage has uninitialised pixels.
    if (image.isNull()) {
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (tint.isValid()) {
        // The painter lives only inside this block, so it has finished with the image before the
        // image is returned.
        QPainter painter(&image);
        // SourceIn keeps the picture's alpha and replaces its colour. With an opaque red tint, a
        // half transparent edge pixel becomes half transparent red and an empty pixel stays empty;
        // a multicoloured icon becomes a silhouette. The default mode would fill the whole
        // rectangle with the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    // Reports the pixels really produced, which can differ from the target, for instance when the
    // icon offers only a smaller pixmap.
    if (size)
        *size = image.size();
    return image;
}
