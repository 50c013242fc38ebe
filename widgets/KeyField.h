#pragma once

#include "core/Text.h"

#include <QLineEdit>

// The key field: a single line that holds any Key exactly, with no length
// limit. The key is a secret, so it is masked until the user asks to see it.
class KeyField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QByteArray content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit KeyField(QWidget* parent = nullptr);

    Key content() const;
    void setContent(const Key& key);
    void setRevealed(bool revealed);

Q_SIGNALS:
    void contentChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAsStored();

    QAction* m_revealAction;
};
