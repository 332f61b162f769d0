/*
 * Turns the authorisation values of six resources into display rows and carries out the action a
 * row offers. A fixed table gives the order, titles and icons. Each reading walks the table, asks
 * the attached source for a status, maps it to text, tone and action, and replaces the whole list.
 * Activating a row goes by the action stored in it, and an answered request leads back to a full
 * reading. Until a source is attached, readings, requests and opening the settings do nothing.
 */
#include "tools/system/model/PrivacyCheckerViewModel.h"

#include "platform/Uuid.h"

namespace {

using Resource = Permissions::Resource;
using Authorization = Permissions::Authorization;

struct RowSpec {
    Resource resource;
    const char* title;
    const char* icon;
};

// The order here is the order of the rows, and activate() uses a row's index to find its resource
// in this table. The list must therefore be built from it without skipping or sorting entries.
constexpr RowSpec rowSpecs[] = {
    {Resource::camera, "Camera Access", "camera.fill"},
    {Resource::microphone, "Microphone Access", "mic.fill"},
    {Resource::location, "Location Services", "location.fill"},
    {Resource::contacts, "Contacts Access", "person.fill"},
    {Resource::calendar, "Calendar Access", "calendar"},
    {Resource::photos, "Photos Library", "photo.fill"},
};

// Leaves id, title and icon empty; checkAllPermissions() fills them in from the table entry.
PermissionRow stateOf(const QString& status, SystemTone::Tone tone, const QString& action)
{
    PermissionRow row;
    row.status = status;
    row.tone = tone;
    row.action = action;
    return row;
}

} // namespace

PrivacyCheckerViewModel::PrivacyCheckerViewModel(QObject* parent)
    : QObject(parent)
{
}

PrivacyCheckerViewModel::PrivacyCheckerViewModel(Permissions& permissions, QObject* parent)
    : QObject(parent)
{
    attach(permissions);
}

void PrivacyCheckerViewModel::attach(Permissions& permissions)
{
    // Set before the first reading below, since checkAllPermissions() returns at once while the
    // source is null.
    m_source = &permissions;
    connect(&permissions, &Permissions::locationAuthorizationChanged, this, &PrivacyCheckerViewModel::checkAllPermissions);
    checkAllPermissions();
}

// A value that has no meaning for the resource breaks out of the switch to the Unknown row at the
// end, which has no action. For example, authorizedWhenInUse is Allowed for location but Unknown
// for the camera.
PermissionRow PrivacyCheckerViewModel::reading(Resource resource, Authorization value)
{
    const QString request = QStringLiteral("request");
    switch (value) {
    case Authorization::notDetermined:
        return stateOf(QStringLiteral("⚠️ Not Requested"), SystemTone::warningAmber, request);
    case Authorization::restricted:
    case Authorization::denied:
        return stateOf(QStringLiteral("❌ Denied"), SystemTone::dangerRed, QStringLiteral("openSettings"));
    case Authorization::authorized:
        return stateOf(QStringLiteral("✅ Allowed"), SystemTone::successGreen, QString());
    case Authorization::authorizedWhenInUse:
        if (resource == Resource::location)
            return stateOf(QStringLiteral("✅ Allowed"), SystemTone::successGreen, QString());
        break;
    case Authorization::limited:
        // Limited photo access is access; limited contacts access is a warning.
        if (resource == Resource::photos)
            return stateOf(QStringLiteral("✅ Allowed"), SystemTone::successGreen, QString());
        if (resource == Resource::contacts)
            return stateOf(QStringLiteral("⚠️ Limited"), SystemTone::warningAmber, QString());
        break;
    case Authorization::writeOnly:
        if (resource == Resource::calendar)
            return stateOf(QStringLiteral("⚠️ Write Only"), SystemTone::warningAmber, QString());
        break;
    case Authorization::unknown:
        break;
    }
    return stateOf(QStringLiteral("❓ Unknown"), SystemTone::gray, QString());
}

void PrivacyCheckerViewModel::checkAllPermissions()
{
    if (!m_source)
        return;
    QList<PermissionRow> rows;
    for (const RowSpec& spec : rowSpecs) {
        PermissionRow row = reading(spec.resource, m_source->status(spec.resource));
        row.id = uuidText();
        row.title = QString::fromUtf8(spec.title);
        row.icon = QString::fromUtf8(spec.icon);
        rows << row;
    }
    m_permissions.reset(rows);
}

void PrivacyCheckerViewModel::activate(int index)
{
    // Before the first reading the list is empty, so every index is refused here. The last test
    // keeps the look-up in the table within its bounds.
    if (index < 0 || index >= m_permissions.size() || index >= int(std::size(rowSpecs)))
        return;
    // Goes by the action of the last reading, not by a fresh status. An empty action matches
    // neither test, so activating such a row does nothing.
    const QString action = m_permissions.at(index).action;
    if (action == QLatin1String("request"))
        request(rowSpecs[index].resource);
    else if (action == QLatin1String("openSettings"))
        openPrivacySettings();
}

void PrivacyCheckerViewModel::request(Resource resource)
{
    // The location row asks for nothing: the model already reads every row again whenever
    // the location authorisation changes.
    if (resource == Resource::location || !m_source)
        return;
    // The answer reads all six rows again, so a reply for the camera also renews the ids of the
    // other five.
    m_source->request(resource, this, [this] { checkAllPermissions(); });
}

void PrivacyCheckerViewModel::openPrivacySettings()
{
    if (m_source)
        m_source->openPrivacySettings();
}
