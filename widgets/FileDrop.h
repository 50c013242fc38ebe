#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QDropEvent;
class QWidget;

// Lets a field take one file dropped onto it. A drag of exactly one local file
// of the kind the field takes is offered and, when dropped, its path goes to the
// handler; a drag of anything else that holds URLs (several files, a folder) is
// refused, so the field does not take the URLs as text either.
class FileDrop : public QObject
{
    Q_OBJECT

public:
    enum class Takes {
        AnyFile,
        TextFile, // a name ending in .txt, in any letter case
    };
    using Open = std::function<void(const QString& path)>;

    // Watches the widget and, where it has one, its viewport, which is where a
    // scroll area receives drags.
    FileDrop(QWidget* field, Takes takes, Open open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString droppedFile(const QDropEvent& event) const;

    Takes m_takes;
    Open m_open;
};
