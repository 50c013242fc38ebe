#pragma once

#include "core/Text.h"
#include "textarea/TextMoves.h"
#include "textarea/TextView.h"

#include <QMimeData>

// Bytes handed to the clipboard, the primary selection or a drag: the bytes
// themselves in the program's own format, and readable text for other
// programs. The text area's readable text, one newline for each line break, is
// made only when one asks for it, so that selecting a long text costs no
// conversion; the key field's, its characters as they are, is made at once, so
// that running short of memory shows at the copy rather than when another
// program pastes.
class ByteMimeData : public QMimeData
{
    Q_OBJECT

public:
    ByteMimeData(const Text& bytes, TextShape shape, TextView view);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    Text m_bytes;
    // Until asked for, for the text area.
    QString m_readable;
    TextShape m_shape;
    TextView m_view;
};
