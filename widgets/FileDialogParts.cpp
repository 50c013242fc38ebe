/*
 * Looks up child widgets of a Qt file dialog by object name and widens the dialog to suit its
 * detail list. The lookups share one template that ends the program when a child is missing, so
 * callers need no null check. The widening waits in an event filter for the dialog's next show
 * event, so it has to be requested before the dialog is shown.
 */
#include "widgets/FileDialogParts.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace {

template <typename Part>
Part* part(const QFileDialog* dialog, const char* name)
{
    // The type has to match too: a child that kept its name but changed its class also counts as
    // missing.
    auto* found = dialog->findChild<Part*>(QLatin1String(name));
    if (!found) {
        qFatal("Qt's file dialog has no child \"%s\" any more", name);
    }
    return found;
}

// Fits the detail list's columns when the dialog first shows, once its layout
// has given the list its room.
class ColumnFitter : public QObject
{
public:
    explicit ColumnFitter(QFileDialog* dialog)
        : QObject(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Removed so that later shows leave the dialog's size alone. The deletion is deferred
            // because this object's own event filter is still running.
            watched->removeEventFilter(this);
            fit(static_cast<QFileDialog*>(watched));
            deleteLater();
        }
        return false;
    }

private:
    static void fit(QFileDialog* dialog)
    {
        QTreeView* details = FileDialogParts::detailList(dialog);
        QHeaderView* header = details->header();
        // The date with a margin of two letters.
        const int date = details->fontMetrics().horizontalAdvance(FileDialogParts::widestDate() + QStringLiteral("MM"));
        const int last = header->count() - 1;
        header->resizeSection(last, std::max(header->sectionSize(last), date));
        // The scroll bar's width is taken off whether or not one shows.
        const int room = part<QWidget>(dialog, "stackedWidget")->width() - 2 * details->frameWidth()
            - details->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details);
        if (header->length() > room) {
            // With columns of 700 in a room of 600, a dialog 800 wide grows to 900, or to the
            // screen's available width if that is less.
            const int width = dialog->width() + header->length() - room;
            dialog->resize(std::min(width, dialog->screen()->availableGeometry().width()), dialog->height());
        }
    }
};

} // namespace

namespace FileDialogParts {

QLineEdit* nameField(const QFileDialog* dialog)
{
    return part<QLineEdit>(dialog, "fileNameEdit");
}

QAbstractItemView* fileList(const QFileDialog* dialog)
{
    return part<QAbstractItemView>(dialog, "listView");
}

QDialogButtonBox* buttons(const QFileDialog* dialog)
{
    return part<QDialogButtonBox>(dialog, "buttonBox");
}

QFileSystemModel* folderModel(const QFileDialog* dialog)
{
    return part<QFileSystemModel>(dialog, "qt_filesystem_model");
}

QTreeView* detailList(const QFileDialog* dialog)
{
    return part<QTreeView>(dialog, "treeView");
}

QString widestDate()
{
    // Day, month, hour and minute all have two digits here.
    return QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
}

void fitColumns(QFileDialog* dialog)
{
    new ColumnFitter(dialog);
}

} // namespace FileDialogParts
