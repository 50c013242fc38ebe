#pragma once

#include "cipher/Cipher.h"

#include <QAbstractScrollArea>

// The text area: a multi-line editor that holds any Text exactly. A CR LF
// pair, a lone CR and a lone LF each show as a line break; long lines wrap
// anywhere at the window's width.
class TextArea : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QByteArray content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit TextArea(QWidget* parent = nullptr);

    Text content() const;
    void setContent(const Text& text);
    // The number of characters, without copying them.
    qsizetype length() const;

Q_SIGNALS:
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Text m_text;
};
