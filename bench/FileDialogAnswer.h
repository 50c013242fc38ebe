#pragma once

#include "widgets/FileDialogParts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>

// Answers the next file dialog as a user would: a file name, then Enter.
inline void AnswerFileDialog(const QString& path)
{
    auto* answer = new QTimer;
    QObject::connect(answer, &QTimer::timeout, answer, [answer, path] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            FileDialogParts::nameField(dialog)->setText(path);
            QTest::keyClick(FileDialogParts::nameField(dialog), Qt::Key_Return);
            answer->deleteLater();
        }
    });
    answer->start(5);
}
