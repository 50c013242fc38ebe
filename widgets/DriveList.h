#pragma once

#include "platform/Volumes.h"

#include <QComboBox>

// The drive list: the volumes given, each shown by its mount point and label.
// Its drive is the root path of the chosen volume.
class DriveList : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString drive READ drive WRITE setDrive NOTIFY driveChanged)

public:
    explicit DriveList(const QList<Volume>& volumes, QWidget* parent = nullptr);

    QString drive() const;
    // Chooses the volume that holds the path: the one with the longest root that contains it.
    void setDrive(const QString& path);

Q_SIGNALS:
    void driveChanged(const QString& drive);
};
