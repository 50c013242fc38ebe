#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "textarea/TextMoves.h"
#include "textarea/TextView.h"

#include <QMimeData>
#include <optional>

// Bytes handed to the clipboard, the primary selection or a drag: the bytes
// themselves in the program's own format, and readable text for other
// programs. The text area's bytes stay pieces of its text, and its readable
// text, one newline for each line break, is made only when one asks for it, so
// that selecting a long text copies and converts nothing; should memory run
// short then, the asker gets nothing. The key field's readable text, its
// characters as they are, is made at once, so that running short of memory
// shows at the copy rather than when another program pastes.
class ByteMimeData : public QMimeData
{
    Q_OBJECT

public:
    ByteMimeData(const TextPieces& bytes, TextShape shape, TextView view);

    QStringList formats() const override;
    // Whether the data is one of these, holding some bytes.
    static bool holdsBytes(const QMimeData* data);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const Text& bytes() const;

    TextPieces m_pieces;
    // Put together at the first request.
    mutable std::optional<Text> m_bytes;
    // Until asked for, for the text area.
    QString m_readable;
    TextShape m_shape;
    TextView m_view;
};
