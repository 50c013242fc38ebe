#pragma once

#include "core/Text.h"

#include <QMimeData>

// Bytes handed to the clipboard, the primary selection or a drag: the bytes
// themselves in the program's own format, and readable text for other programs, made only
// when one asks for it, so that selecting a long text costs no conversion.
class ByteMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit ByteMimeData(const Text& bytes);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    Text m_bytes;
};
