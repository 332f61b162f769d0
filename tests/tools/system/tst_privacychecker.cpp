// The privacy checker's model over the Linux permissions: device nodes and a Pictures folder
// in fixture folders, GeoClue's presence on a private system bus, and the desktop's settings
// program as a script of the test's own on PATH.
#include "FixtureTree.h"
#include "ModelRows.h"
#include "TestMain.h"

#include "tools/system/model/PrivacyCheckerViewModel.h"
#include "tools/system/model/SystemTone.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

using Resource = Permissions::Resource;
using Authorization = Permissions::Authorization;

// Owning this name on the bus is all the test needs to make GeoClue appear present; no method of
// the service is provided.
const QString geoclue = QStringLiteral("org.freedesktop.GeoClue2");

// Gathers one field from all rows in row order. A row without the key gives an empty string, so a
// missing field shows up in a comparison instead of shortening the list.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList values;
    for (const QVariant& row : rows)
        values << row.toMap().value(QString::fromLatin1(key)).toString();
    return values;
}

// A machine as the permissions see it: /dev and the Pictures folder.
struct Machine {
    // Starts empty, so a test adds just the device nodes it needs.
    FixtureTree dev;
    FixtureTree home;
    // Only the path; the folder exists once a test creates it, and its absence is a case of its
    // own.
    QString pictures() const { return home.path(QStringLiteral("Pictures")); }
    std::unique_ptr<Permissions> permissions() const { return Permissions::createSystem(dev.path(), pictures()); }
};

} // namespace

class TestPrivacyChecker : public QObject {
    Q_OBJECT

private slots:
    void readings_data();
    void readings();
    void rowsFollowTheMachine_data();
    void rowsFollowTheMachine();
    void refusedDeviceIsDenied();
    void eachReadingHasNewIdentitiesInTheSameOrder();
    void answeredRequestReadsAgain();
    void locationFollowsGeoClueOnTheBus();
    void deniedRowOpensTheSettingsProgram();
    void noSettingsProgramMeansNothingHappens();
};

// The table fixes how a resource and its authorization become a text, a tone and an action. The
// action is "request" while nothing has been decided, "openSettings" after a refusal, and empty
// when the row offers nothing.
void TestPrivacyChecker::readings_data()
{
    QTest::addColumn<Resource>("resource");
    QTest::addColumn<Authorization>("value");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("action");

    const int green = SystemTone::successGreen, amber = SystemTone::warningAmber, red = SystemTone::dangerRed,
              gray = SystemTone::gray;
    QTest::newRow("camera not determined") << Resource::camera << Authorization::notDetermined << "⚠️ Not Requested" << amber << "request";
    QTest::newRow("camera restricted") << Resource::camera << Authorization::restricted << "❌ Denied" << red << "openSettings";
    QTest::newRow("microphone denied") << Resource::microphone << Authorization::denied << "❌ Denied" << red << "openSettings";
    QTest::newRow("camera authorised") << Resource::camera << Authorization::authorized << "✅ Allowed" << green << "";
    QTest::newRow("location when in use") << Resource::location << Authorization::authorizedWhenInUse << "✅ Allowed" << green << "";
    QTest::newRow("location not determined") << Resource::location << Authorization::notDetermined << "⚠️ Not Requested" << amber << "request";
    // The same value reads differently by resource: limited is an amber "Limited" for contacts, a
    // green "Allowed" for photos and "Unknown" for the camera.
    QTest::newRow("contacts limited") << Resource::contacts << Authorization::limited << "⚠️ Limited" << amber << "";
    // Write-only has a meaning for the calendar; for contacts it falls through to "Unknown".
    QTest::newRow("calendar write only") << Resource::calendar << Authorization::writeOnly << "⚠️ Write Only" << amber << "";
    QTest::newRow("photos limited") << Resource::photos << Authorization::limited << "✅ Allowed" << green << "";
    QTest::newRow("camera limited") << Resource::camera << Authorization::limited << "❓ Unknown" << gray << "";
    QTest::newRow("contacts write only") << Resource::contacts << Authorization::writeOnly << "❓ Unknown" << gray << "";
    QTest::newRow("photos unknown") << Resource::photos << Authorization::unknown << "❓ Unknown" << gray << "";
}

void TestPrivacyChecker::readings()
{
    QFETCH(Resource, resource);
    QFETCH(Authorization, value);
    QFETCH(QString, status);
    QFETCH(int, tone);
    QFETCH(QString, action);

    // reading is static and works from its two arguments, so this test needs neither a fixture
    // machine nor a bus.
    const PermissionRow reading = PrivacyCheckerViewModel::reading(resource, value);
    QCOMPARE(reading.status, status);
    QCOMPARE(int(reading.tone), tone);
    QCOMPARE(reading.action, action);
}

// The six statuses follow the order of the rows: camera, microphone, location, contacts, calendar,
// photos.
void TestPrivacyChecker::rowsFollowTheMachine_data()
{
    QTest::addColumn<QStringList>("devNodes");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<QStringList>("statuses");

    const QString notRequested = QStringLiteral("⚠️ Not Requested"), allowed = QStringLiteral("✅ Allowed"),
                  denied = QStringLiteral("❌ Denied");
    // Location: no GeoClue on this bus, so location is switched off as a whole.
    QTest::newRow("nothing there") << QStringList{} << false
                                   << QStringList{notRequested, notRequested, denied, notRequested, notRequested, notRequested};
    QTest::newRow("camera, capture device, pictures")
        << QStringList{"video0", "snd/pcmC0D0c"} << true
        << QStringList{allowed, allowed, denied, notRequested, notRequested, allowed};
    // ALSA ends the name of a capture device in "c" and of a playback device in "p". So pcmC0D0c
    // makes a microphone, while pcmC0D0p and the control node do not.
    QTest::newRow("playback only is no microphone")
        << QStringList{"snd/pcmC0D0p", "snd/controlC0"} << false
        << QStringList{notRequested, notRequested, denied, notRequested, notRequested, notRequested};
}

void TestPrivacyChecker::rowsFollowTheMachine()
{
    QFETCH(QStringList, devNodes);
    QFETCH(bool, pictures);
    QFETCH(QStringList, statuses);

    Machine machine;
    for (const QString& node : devNodes)
        machine.dev.write(node, {}, true);
    if (pictures)
        QDir().mkpath(machine.pictures());
    // The fixture is complete before the permissions are created and the model takes its first
    // reading. Declared in this order, the model goes first, then the permissions, then the
    // folders they refer to.
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    QCOMPARE(column(rowsOf(model.permissionsModel()), "status"), statuses);
}

void TestPrivacyChecker::refusedDeviceIsDenied()
{
    // Permission bits do not hold root back, so the node would open and the row could not read
    // "Denied".
    if (::geteuid() == 0)
        QSKIP("root opens every device node");
    Machine machine;
    const QString node = machine.dev.path(QStringLiteral("video0"));
    machine.dev.write(QStringLiteral("video0"), {}, true);
    // The node exists but nobody may open it. That has to read "Denied", where a missing node
    // reads "Not Requested".
    QFile::setPermissions(node, QFileDevice::Permissions());
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    QCOMPARE(column(rowsOf(model.permissionsModel()), "status").value(0), QStringLiteral("❌ Denied"));
    QCOMPARE(column(rowsOf(model.permissionsModel()), "action").value(0), QStringLiteral("openSettings"));
}

// Every check builds its rows anew: titles keep their order, but no id from the first reading may
// come back in the second.
void TestPrivacyChecker::eachReadingHasNewIdentitiesInTheSameOrder()
{
    Machine machine;
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    const QVariantList first = rowsOf(model.permissionsModel());
    QCOMPARE(column(first, "title"), QStringList({"Camera Access", "Microphone Access", "Location Services", "Contacts Access",
                                                  "Calendar Access", "Photos Library"}));
    QCOMPARE(column(first, "icon"), QStringList({"camera.fill", "mic.fill", "location.fill", "person.fill", "calendar", "photo.fill"}));
    model.checkAllPermissions();
    QCOMPARE(column(rowsOf(model.permissionsModel()), "title"), column(first, "title"));
    for (const QString& id : column(rowsOf(model.permissionsModel()), "id"))
        QVERIFY(!column(first, "id").contains(id));
}

void TestPrivacyChecker::answeredRequestReadsAgain()
{
    Machine machine;
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    // A reading replaces all rows and so resets the model, which lets the tests count readings by
    // this signal.
    QSignalSpy changed(model.permissionsModel(), &QAbstractItemModel::modelReset);
    // The camera appears while the request is out: the re-read shows it, no refresh pressed.
    model.activate(0);
    // activate must return before the answer arrives. The count is still 0 here, so the node
    // written next is in place when the re-read happens.
    QCOMPARE(changed.count(), 0);
    machine.dev.write(QStringLiteral("video0"), {}, true);
    QVERIFY(changed.wait(1000));
    QCOMPARE(column(rowsOf(model.permissionsModel()), "status").value(0), QStringLiteral("✅ Allowed"));
    // An allowed row has nothing to do.
    model.activate(0);
    // Runs the event loop long enough for an unwanted re-read to show. The count stays at 1, the
    // reset from the first request.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
}

void TestPrivacyChecker::locationFollowsGeoClueOnTheBus()
{
    Machine machine;
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    QCOMPARE(column(rowsOf(model.permissionsModel()), "status").value(2), QStringLiteral("❌ Denied"));

    QSignalSpy changed(model.permissionsModel(), &QAbstractItemModel::modelReset);
    // A connection of its own, under its own name, plays the part of a separate service on the
    // bus, apart from the connection the permissions use.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("geoclue"));
    QVERIFY(service.registerService(geoclue));
    // The name appearing on the bus must cause a re-read by itself; nothing here asks the model to
    // check again.
    QVERIFY(changed.wait(2000));
    QCOMPARE(column(rowsOf(model.permissionsModel()), "status").value(2), QStringLiteral("⚠️ Not Requested"));
    // The location row asks for nothing: no re-read follows.
    const int reads = changed.count();
    // The reset count is taken just before this call and compared after it, so the check does not
    // depend on how many resets the service's arrival caused.
    model.activate(2);
    QTest::qWait(50);
    QCOMPARE(changed.count(), reads);

    QVERIFY(service.unregisterService(geoclue));
    QDBusConnection::disconnectFromBus(QStringLiteral("geoclue"));
    // The status has to return to "Denied" once the name is gone. The loss arrives through the
    // event loop, so the comparison is retried until it holds or times out.
    QTRY_COMPARE(column(rowsOf(model.permissionsModel()), "status").value(2), QStringLiteral("❌ Denied"));
}

void TestPrivacyChecker::deniedRowOpensTheSettingsProgram()
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("arguments"));
    const QString program = bin.filePath(QStringLiteral("gnome-control-center"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // arg fills in %1 alone and leaves the shell's %s untouched. The script writes each argument
    // on a line of its own, so a single argument "privacy" is recorded as "privacy" and a newline.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
    // Closing flushes the text to disk, and Linux refuses to run a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH holds nothing but this folder, so a settings program installed on the machine cannot be
    // started instead. The script still runs, as it names /bin/sh in full and printf is built into
    // the shell.
    qputenv("PATH", bin.path().toUtf8());

    Machine machine;
    const auto permissions = machine.permissions();
    PrivacyCheckerViewModel model(*permissions);
    QCOMPARE(column(rowsOf(model.permissionsModel()), "action").value(2), QStringLiteral("openSettings"));
    model.activate(2);
    // PATH goes back straight after the call, so the program has to be looked up during activate
    // and not later.
    qputenv("PATH", path);
    // Opens the file afresh on each try and gives an empty array until it exists, because the
    // script runs in a process of its own and may finish later.
    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE(recorded(), QByteArray("privacy\n"));
}

void TestPrivacyChecker::noSettingsProgramMeansNothingHappens()
{
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    // An empty folder as the whole PATH leaves no settings program to find, whatever is installed.
    qputenv("PATH", emptyBin.path().toUtf8());
    Machine machine;
    const auto permissions = machine.permissions();
    QVERIFY(!permissions->openPrivacySettings());
    PrivacyCheckerViewModel model(*permissions);
    QSignalSpy changed(model.permissionsModel(), &QAbstractItemModel::modelReset);
    // The location row is "Denied" here, so its action is to open the settings. With no program to
    // start, the call must end quietly and cause no new reading.
    model.activate(2);
    qputenv("PATH", path);
    QCOMPARE(changed.count(), 0);
}

VENDRAKE_TEST_MAIN_CORE(TestPrivacyChecker)
#include "tst_privacychecker.moc"
