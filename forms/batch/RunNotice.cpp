#include "forms/batch/RunNotice.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* noticeInterface(const QString&, QObject* object)
{
    auto* notice = qobject_cast<RunNotice*>(object);
    return notice ? new QAccessibleWidget(notice, QAccessible::Notification) : nullptr;
}

} // namespace

RunNotice::RunNotice(QWidget* parent)
    : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Shown, a screen reader takes it for a line of the window; one pixel in
    // its corner covers nothing.
    setGeometry(0, 0, 1, 1);
    hide();
}

void RunNotice::tell(const QString& text)
{
    // Each notice is a showing of its own, which a screen reader speaks.
    hide();
    setAccessibleName(text);
    show();
}
