/*
 * Fills a combo box with volumes and keeps each root path as item data, which reading and choosing
 * the drive both go by.
 */
#include "widgets/DriveList.h"

#include "platform/Paths.h"

#include <QDir>

namespace {

QString caption(const Volume& volume)
{
    return volume.name.isEmpty() ? volume.rootPath
                                 : volume.rootPath + QStringLiteral(" [") + volume.name + QLatin1Char(']');
}

} // namespace

DriveList::DriveList(const QList<Volume>& volumes, QWidget* parent)
    : QComboBox(parent)
{
    for (const Volume& volume : volumes) {
        addItem(caption(volume), volume.rootPath);
    }
    // Connected after the filling, as the first item added becomes current and would already emit
    // driveChanged.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT driveChanged(drive()); });
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        // With the roots / and /home, /home/a takes /home; where no root matches, the choice
        // stays.
        if (IsInside(cleaned, root) && (best < 0 || root.size() > itemData(best).toString().size())) {
            best = i;
        }
    }
    if (best >= 0) {
        setCurrentIndex(best);
    }
}
