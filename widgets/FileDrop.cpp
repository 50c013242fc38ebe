#include "widgets/FileDrop.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

FileDrop::FileDrop(QWidget* field, Takes takes, Open open)
    : QObject(field)
    , m_takes(takes)
    , m_open(std::move(open))
{
    field->setAcceptDrops(true);
    field->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

QString FileDrop::droppedFile(const QDropEvent& event) const
{
    const QList<QUrl> urls = event.mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) {
        return {};
    }
    const QString path = urls.first().toLocalFile();
    const bool kind = m_takes == Takes::AnyFile || path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    return kind && QFileInfo(path).isFile() ? path : QString();
}

bool FileDrop::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasUrls()) {
        return false; // plain text dragged in: the field's own business
    }
    const QString path = droppedFile(*drop);
    if (path.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        // Opened once the drop is over, so that a message box it shows does not
        // keep the program the file came from waiting for the drop to finish.
        QTimer::singleShot(0, this, [this, path] { m_open(path); });
    }
    return true;
}
